/*
 * Keeps a hidden red label under each form field, mapped from that field. Tell appends a problem
 * and shows the label, Clear empties and hides them all, and ToldFor reads a shown one.
 */
#include "field_problems.h"

#include <QFormLayout>
#include <QLabel>

namespace consulta {

void FieldProblems::AddLine(QFormLayout* form, const QWidget* field) {
  auto* line = new QLabel(form->parentWidget());
  line->setObjectName(field->objectName() + QStringLiteral("Problema"));
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("color: #b00020"));
  line->hide();
  int row = -1;
  QFormLayout::ItemRole role;
  // A field absent from the form leaves row at -1, which puts its line at the form's end.
  form->getWidgetPosition(const_cast<QWidget*>(field), &row, &role);
  // A row of its own spanning the form: hidden, it takes no room.
  form->insertRow(row < 0 ? form->rowCount() : row + 1, line);
  lines_[field] = line;
}

void FieldProblems::Clear() {
  for (auto& [field, line] : lines_) {
    line->clear();
    line->hide();
  }
}

void FieldProblems::Tell(const QWidget* field, const QString& problem) {
  // at() throws std::out_of_range for a field AddLine never saw.
  QLabel* line = lines_.at(field);
  line->setText(line->text().isEmpty() ? problem : line->text() + QLatin1Char('\n') + problem);
  line->show();
}

QString FieldProblems::ToldFor(const QWidget* field) const {
  const auto found = lines_.find(field);
  if (found == lines_.end() || found->second->isHidden()) return {};
  return found->second->text();
}

}  // namespace consulta
