/*
 * Implements the eight-cell postal-code field. It keeps its own cells_ and redraws the line edit's
 * text from them after each change, so the text shown is derived from the cells rather than edited
 * directly. Key presses, input-method commits, paste, cut and the context menu all go through
 * TypeCharacter, Erase, PasteText or CutSelection; each of these changes cells_ and calls Show
 * with the new caret. Whatever the base class still handles is reverted if it changed the text.
 * undo_snapshot_ records the cells when the field is entered, set or pasted into, and Esc restores
 * it.
 */
#include "cep_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace consulta {

namespace {

// Stored in cells_ for an empty position. Display swaps it for kUnfilledShown, so Reading gives
// spaces while the user sees underscores.
constexpr QChar kUnfilled = u' ';

bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

CepEdit::CepEdit(QWidget* parent)
    : QLineEdit(parent),
      cells_(kPositions, kUnfilled),
      undo_snapshot_(cells_),
      beep_([] { QApplication::beep(); }) {
  // The maximum length matches the eight cells, so the base class cannot grow the text past them.
  setMaxLength(kPositions);
  setAcceptDrops(false);
  setDragEnabled(false);
  // Digits need no input method; composed text would bypass the position rules.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Starts as eight underscores, with the caret before the first one.
  Show(0);
}

void CepEdit::SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

// Digits are placed by their index in the text, not by how many digits came before. "12a4" fills
// cells 0, 1 and 3 and leaves cell 2 and cells 4 to 7 unfilled.
void CepEdit::SetDigits(const QString& digits) {
  cells_.fill(kUnfilled);
  const auto code_points = digits.toUcs4();
  for (int i = 0; i < kPositions && i < code_points.size(); ++i) {
    if (IsAsciiDigit(code_points[i])) cells_[i] = QChar(static_cast<char16_t>(code_points[i]));
  }
  // The value just set becomes what Esc returns to.
  undo_snapshot_ = cells_;
  Show(0);
}

QString CepEdit::Reading() const { return cells_; }

QString CepEdit::Display() const {
  QString shown = cells_;
  shown.replace(kUnfilled, kUnfilledShown);
  return shown;
}

void CepEdit::Show(int caret) {
  setText(Display());
  setCursorPosition(caret);
}

// Only cells_ changes here, so callers must call Show afterwards. The end is clamped to kPositions
// so that a selection never indexes past the cells.
int CepEdit::EmptySelection() {
  if (!hasSelectedText()) return cursorPosition();
  const int start = selectionStart();
  const int end = std::min(start + selectionLength(), static_cast<int>(kPositions));
  for (int i = start; i < end; ++i) cells_[i] = kUnfilled;
  return start;
}

void CepEdit::TypeCharacter(char32_t character) {
  if (!IsAsciiDigit(character)) {
    beep_();
    return;
  }
  // With the caret after the last cell and nothing selected, there is no cell to overwrite. With a
  // selection, the digit goes into the selection's first cell even when the caret is at the end.
  if (!hasSelectedText() && cursorPosition() >= kPositions) {
    beep_();  // no position left to overwrite
    return;
  }
  const int at = EmptySelection();
  // Overwrites rather than shifting the other cells. Typing 5 at caret 3 sets cell 3 and leaves
  // the caret at 4.
  cells_[at] = QChar(static_cast<char16_t>(character));
  Show(at + 1);
}

// Backspace empties the cell before the caret and moves the caret back; Delete empties the cell
// under the caret and keeps the caret where it is. Neither shifts the other cells. At the start
// (Backspace) or at the end (Delete) nothing happens, and there is no beep.
void CepEdit::Erase(bool backward) {
  if (hasSelectedText()) {
    Show(EmptySelection());
    return;
  }
  const int caret = cursorPosition();
  if (backward && caret > 0) {
    cells_[caret - 1] = kUnfilled;
    Show(caret - 1);
  } else if (!backward && caret < kPositions) {
    cells_[caret] = kUnfilled;
    Show(caret);
  }
}

// Non-digits are skipped without using up a position, and the caret ends after the last digit
// written. Unlike typing, a paste also moves the Esc snapshot to the result.
void CepEdit::PasteText(const QString& text) {
  int at = EmptySelection();
  for (char32_t c : text.toUcs4()) {
    if (at >= kPositions) break;
    if (IsAsciiDigit(c)) cells_[at++] = QChar(static_cast<char16_t>(c));
  }
  Show(at);
  undo_snapshot_ = cells_;
}

void CepEdit::CutSelection() {
  if (!hasSelectedText()) return;
  QApplication::clipboard()->setText(selectedText());
  Show(EmptySelection());
}

void CepEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteText(QApplication::clipboard()->text());
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    CutSelection();
    return;
  }
  // Undo and redo do nothing; Esc, which restores undo_snapshot_, is the only way back.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return;

  switch (event->key()) {
    case Qt::Key_Escape:
      if (cells_ != undo_snapshot_) {
        const int caret = cursorPosition();
        cells_ = undo_snapshot_;
        Show(caret);
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter moves focus to the next widget and returns before the base class sees the key.
      focusNextChild();
      return;
    case Qt::Key_Backspace:
      Erase(true);
      return;
    case Qt::Key_Delete:
      Erase(false);
      return;
    default:
      break;
  }

  const QString typed = event->text();
  const bool command =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Only the first character is checked for being printable; every code point then goes through
  // TypeCharacter, which beeps for each non-digit. Text typed with Ctrl, Alt or Meta held is left
  // to the base class as a shortcut.
  if (!command && !typed.isEmpty() && typed[0].isPrint()) {
    for (char32_t c : typed.toUcs4()) TypeCharacter(c);
    return;
  }

  // Caret movement, selection, copy and select-all are the line edit's own; anything
  // else that would change the text is undone.
  QLineEdit::keyPressEvent(event);
  // If the base class changed the text, it is redrawn from cells_, with the caret clamped to the
  // eight positions.
  if (text() != Display()) Show(std::min(cursorPosition(), static_cast<int>(kPositions)));
}

void CepEdit::focusInEvent(QFocusEvent* event) {
  // Esc gives back the content from when the field was entered; focus that only comes
  // back from the field's own context menu or from another window is no new entry.
  switch (event->reason()) {
    // These reasons keep the snapshot. Any other entry, such as Tab or a mouse click, takes a new
    // one.
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
      break;
    default:
      undo_snapshot_ = cells_;
  }
  QLineEdit::focusInEvent(event);  // selects all when entered with Tab or Shift+Tab
}

void CepEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Committed input-method text is typed one character at a time, under the same rules as keys.
  for (char32_t c : event->commitString().toUcs4()) TypeCharacter(c);
  event->accept();
}

void CepEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // The menu's actions call this class's own cut and paste, so they keep the position rules.
  QAction* cut = menu.addAction(QStringLiteral("Recortar"), this, [this] { CutSelection(); });
  QAction* copy_action = menu.addAction(QStringLiteral("Copiar"), this, [this] { copy(); });
  QAction* paste = menu.addAction(QStringLiteral("Colar"), this,
                                  [this] { PasteText(QApplication::clipboard()->text()); });
  menu.addSeparator();
  menu.addAction(QStringLiteral("Selecionar tudo"), this, [this] { selectAll(); });
  cut->setEnabled(hasSelectedText());
  copy_action->setEnabled(hasSelectedText());
  // Paste is enabled for any non-empty clipboard text, even text without digits. Pasting such text
  // writes no digit but still empties a selection.
  paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
  menu.exec(event->globalPos());
}

void CepEdit::mouseReleaseEvent(QMouseEvent* event) {
  // No paste of the mouse selection with the middle button.
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace consulta
