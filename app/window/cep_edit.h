// The postal-code field: eight positions, each a decimal digit or unfilled (shown as
// "_"), edited in overwrite mode.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>

namespace consulta {

class CepEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kPositions = 8;
  static constexpr QChar kUnfilledShown = u'_';

  explicit CepEdit(QWidget* parent = nullptr);

  // Fills the positions from the first with the digits of the text; any other
  // character, and every position past the text, is unfilled.
  void SetDigits(const QString& digits);
  // The eight positions in order, a space for each unfilled one.
  QString Reading() const;
  // Pastes the text at the caret (the start of the selection): the selected positions
  // are emptied, then the positions from the caret on take the text's digits in order
  // ("01310-100" fills all eight); any other character is skipped, and digits beyond
  // the last position are dropped.
  void PasteText(const QString& text);
  // Called instead of the system beep when a character is refused (tests count them).
  void SetBeep(std::function<void()> beep);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TypeCharacter(char32_t character);
  void Erase(bool backward);
  // Empties the selected positions and returns the first of them, or the caret when
  // nothing is selected.
  int EmptySelection();
  void CutSelection();
  void Show(int caret);
  QString Display() const;

  QString cells_;          // kPositions characters: a digit or a space
  QString undo_snapshot_;  // what Esc gives back
  std::function<void()> beep_;
};

}  // namespace consulta
