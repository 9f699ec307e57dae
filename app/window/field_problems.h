// The problems of a form's fields, each told on a line of its own under its field and
// hidden while the field has none, so that every problem is seen at once.
#pragma once

#include <QString>
#include <map>

class QFormLayout;
class QLabel;
class QWidget;

namespace consulta {

class FieldProblems {
 public:
  // Adds the field's problem line to the form, under the row that holds the field.
  void AddLine(QFormLayout* form, const QWidget* field);
  // Hides every problem line.
  void Clear();
  // Adds the problem to what the field's line tells (one problem a line) and shows it.
  void Tell(const QWidget* field, const QString& problem);
  // What the field's line tells; empty when hidden.
  QString ToldFor(const QWidget* field) const;

 private:
  std::map<const QWidget*, QLabel*> lines_;
};

}  // namespace consulta
