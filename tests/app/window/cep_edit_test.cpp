/*
 * Tests CepEdit, an eight-position postal-code field whose empty positions show as "_" in text()
 * and as spaces in Reading(). CepEditFixture places the field between two line edits in one window
 * and counts beeps. Each parameterized case sets the initial digits and enters the field by Tab,
 * which selects every position. It then runs its Steps in order and checks the shown text,
 * Reading(), the caret and the beep count. The separate tests cover copying, entry by Backtab and
 * by mouse click, and which focus reasons make Esc take a new snapshot.
 */
#include "cep_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QTest>
#include <functional>
#include <ostream>
#include <vector>

#include "window_test_support.h"

namespace consulta {
namespace {

// A postal-code field between two text boxes, in an active window.
class CepEditFixture {
 public:
  // The widgets are added in the order before, field, after, so Tab from before and Backtab from
  // after both land on the field. All of them are children of window and are destroyed with the
  // fixture.
  explicit CepEditFixture(const char* digits) {
    auto* layout = new QHBoxLayout(&window);
    before = new QLineEdit(&window);
    field = new CepEdit(&window);
    after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(field);
    layout->addWidget(after);
    // A short string leaves the remaining positions empty: "1242" shows as "1242____" and reads as
    // "1242    ".
    field->SetDigits(QString::fromLatin1(digits));
    // Replaces the field's beep with a counter, so each refused key or character can be counted
    // instead of heard.
    field->SetBeep([this] { ++beeps; });
    window.resize(400, 40);
  }
  QWidget window;
  QLineEdit* before;
  CepEdit* field;
  QLineEdit* after;
  // The number of refusals the field signalled through SetBeep.
  int beeps = 0;
};

using Step = std::function<void(CepEdit&)>;

Step Caret(int position) {
  return [position](CepEdit& f) { f.setCursorPosition(position); };
}
Step Select(int start, int length) {
  return [start, length](CepEdit& f) { f.setSelection(start, length); };
}
// keyClicks sends one key event per character, so Type(" -./") gives four separate refusals and
// four beeps.
Step Type(const char* text) {
  return [text](CepEdit& f) { QTest::keyClicks(&f, QString::fromLatin1(text)); };
}
Step Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [key, modifiers](CepEdit& f) { QTest::keyClick(&f, key, modifiers); };
}
// Sends a character that has no Qt key code, such as the non-ASCII digit in
// NonAsciiDigitIsRefused, as the text of a single key event.
Step TypeText(const QString& text) {  // one key event carrying this text
  return [text](CepEdit& f) {
    QTest::sendKeyEvent(QTest::Click, &f, Qt::Key_unknown, text, Qt::NoModifier);
  };
}
// Calls PasteText directly, so the clipboard is not involved; the Clipboard step followed by
// Ctrl+V covers the keyboard path.
Step Paste(const char* text) {
  return [text](CepEdit& f) { f.PasteText(QString::fromLatin1(text)); };
}
// Changes only the application clipboard, not the field; it is meant to come before a Ctrl+V step.
Step Clipboard(const char* text) {
  return [text](CepEdit&) { QApplication::clipboard()->setText(QString::fromLatin1(text)); };
}

// One editing scenario. shown is the expected text() with "_" for empty positions, reading is the
// expected Reading() with spaces, caret is the expected cursor position and beeps the expected
// number of refusals.
struct CepCase {
  const char* name;
  const char* initial;
  std::vector<Step> steps;
  const char* shown;
  const char* reading;
  int caret;
  int beeps;
};

// Lets gtest print a parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const CepCase& c, std::ostream* os) { *os << c.name; }

class CepEditRulesTest : public ::testing::TestWithParam<CepCase> {};

TEST_P(CepEditRulesTest, Edits) {
  const CepCase& c = GetParam();
  CepEditFixture fixture(c.initial);
  // The window has to be shown and active so that focus changes and key clicks reach the field.
  testing::ShowActive(fixture.window);
  // Entered from the keyboard, as with Tab: every position is selected.
  fixture.before->setFocus(Qt::TabFocusReason);
  // Tab from the first box enters the field with TabFocusReason, and that entry selects all
  // positions. Cases that start with Caret or Select drop this selection before their other steps.
  QTest::keyClick(fixture.before, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), fixture.field);
  EXPECT_EQ(fixture.field->selectedText(), fixture.field->text());

  for (const Step& step : c.steps) step(*fixture.field);

  EXPECT_EQ(fixture.field->text(), QString::fromLatin1(c.shown));
  EXPECT_EQ(fixture.field->Reading(), QString::fromLatin1(c.reading));
  // Reading keeps its full length even when positions are empty, as in "5       ".
  EXPECT_EQ(fixture.field->Reading().size(), CepEdit::kPositions);
  EXPECT_EQ(fixture.field->cursorPosition(), c.caret);
  EXPECT_EQ(fixture.beeps, c.beeps);
}

// Traced examples. In DigitInTabbedInFieldEmptiesItAndFillsTheFirst, Tab has selected all 8
// positions, so "5" empties them and fills position 0, leaving the caret at 1. In
// DigitOverASelection, Select(2, 3) empties positions 2 to 4 and puts 7 at 2, giving "127__010".
// In PasteDropsWhatFallsPastTheEnd, the digits 3, 4 and 5 go to positions 6 and 7, and 5 is
// dropped. In EscUndoesTypingSinceTheLastPaste, the paste makes "92420010" the snapshot, so Esc
// restores it while the caret stays at 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, CepEditRulesTest,
    ::testing::Values(
        CepCase{"LetterIsRefusedWithABeep",
                "12420010",
                {Caret(3), Type("a")},
                "12420010",
                "12420010",
                3,
                1},
        CepCase{"SpaceSignsAndPunctuationAreRefused",
                "12420010",
                {Caret(3), Type(" -./")},
                "12420010",
                "12420010",
                3,
                4},
        CepCase{"NonAsciiDigitIsRefused",
                "12420010",
                {Caret(1), TypeText(QString(QChar(0x0663)))},
                "12420010",
                "12420010",
                1,
                1},
        CepCase{"TypingOverwritesAndMovesOn",
                "12420010",
                {Caret(2), Type("99")},
                "12990010",
                "12990010",
                4,
                0},
        CepCase{"DigitInTabbedInFieldEmptiesItAndFillsTheFirst",
                "11420010",
                {Type("5")},
                "5_______",
                "5       ",
                1,
                0},
        CepCase{"TypingPastTheEighthPositionIsRefused",
                "12420010",
                {Caret(8), Type("1")},
                "12420010",
                "12420010",
                8,
                1},
        CepCase{"DigitOverASelection",
                "12420010",
                {Select(2, 3), Type("7")},
                "127__010",
                "127  010",
                3,
                0},
        CepCase{"ShiftArrowSelectionThenDigit",
                "12420010",
                {Caret(0), Key(Qt::Key_Right, Qt::ShiftModifier),
                 Key(Qt::Key_Right, Qt::ShiftModifier), Type("3")},
                "3_420010",
                "3 420010",
                1,
                0},
        CepCase{"BackspaceEmptiesThePositionBeforeTheCaret",
                "12420010",
                {Caret(8), Key(Qt::Key_Backspace), Key(Qt::Key_Backspace), Key(Qt::Key_Backspace),
                 Key(Qt::Key_Backspace)},
                "1242____",
                "1242    ",
                4,
                0},
        CepCase{"BackspaceAtTheStartChangesNothing",
                "12420010",
                {Caret(0), Key(Qt::Key_Backspace)},
                "12420010",
                "12420010",
                0,
                0},
        CepCase{"DeleteEmptiesThePositionAtTheCaret",
                "12420010",
                {Caret(0), Key(Qt::Key_Delete), Key(Qt::Key_Delete)},
                "_2420010",
                " 2420010",
                0,
                0},
        CepCase{"DeleteAtTheEndChangesNothing",
                "12420010",
                {Caret(8), Key(Qt::Key_Delete)},
                "12420010",
                "12420010",
                8,
                0},
        CepCase{"DeleteEmptiesASelection",
                "12420010",
                {Select(1, 3), Key(Qt::Key_Delete)},
                "1___0010",
                "1   0010",
                1,
                0},
        CepCase{"BackspaceEmptiesTheWholeSelection",
                "12420010",
                {Key(Qt::Key_Backspace)},
                "________",
                "        ",
                0,
                0},
        // A paste takes the pasted text's digits only, from the caret on.
        CepCase{"PasteOfACepWithADash",
                "",
                {Caret(0), Paste("01310-100")},
                "01310100",
                "01310100",
                8,
                0},
        CepCase{"PasteWithSpacesAndDots",
                "",
                {Caret(0), Paste(" 12.345 678 ")},
                "12345678",
                "12345678",
                8,
                0},
        CepCase{"PasteOfMoreThanEightDigitsKeepsTheFirstEight",
                "",
                {Caret(0), Paste("0131010099")},
                "01310100",
                "01310100",
                8,
                0},
        CepCase{"PasteAtACaretInTheMiddleOverwritesFromThere",
                "12420010",
                {Caret(3), Paste("9-8")},
                "12498010",
                "12498010",
                5,
                0},
        CepCase{"PasteDropsWhatFallsPastTheEnd",
                "12420010",
                {Caret(6), Paste("3-45")},
                "12420034",
                "12420034",
                8,
                0},
        CepCase{"PasteReplacesASelectionFromItsStart",
                "12420010",
                {Select(6, 2), Paste("1")},
                "1242001_",
                "1242001 ",
                7,
                0},
        CepCase{"PasteIntoASelectionSkipsNonDigits",
                "12420010",
                {Select(2, 4), Paste("a-5")},
                "125___10",
                "125   10",
                3,
                0},
        CepCase{"PasteWithoutDigitsChangesNothing",
                "12420010",
                {Caret(2), Paste("ab-")},
                "12420010",
                "12420010",
                2,
                0},
        CepCase{"CtrlVPastesTheClipboardsDigits",
                "12420010",
                {Clipboard("98-7"), Caret(0), Key(Qt::Key_V, Qt::ControlModifier)},
                "98720010",
                "98720010",
                3,
                0},
        CepCase{"CtrlXEmptiesTheSelection",
                "12420010",
                {Select(0, 2), Key(Qt::Key_X, Qt::ControlModifier)},
                "__420010",
                "  420010",
                0,
                0},
        CepCase{"CtrlBackspaceAndCtrlDeleteEmptyOnePositionEach",
                "12420010",
                {Caret(4), Key(Qt::Key_Delete, Qt::ControlModifier),
                 Key(Qt::Key_Backspace, Qt::ControlModifier)},
                "124__010",
                "124  010",
                3,
                0},
        CepCase{"EscUndoesTypingSinceFocus",
                "12420010",
                {Caret(0), Type("55"), Key(Qt::Key_Backspace), Key(Qt::Key_Escape)},
                "12420010",
                "12420010",
                1,
                0},
        CepCase{"EscUndoesTypingSinceTheLastPaste",
                "12420010",
                {Caret(0), Type("7"), Caret(0), Paste("9"), Type("1"), Key(Qt::Key_Escape)},
                "92420010",
                "92420010",
                2,
                0},
        CepCase{"EscWithoutTypingChangesNothing",
                "1242",
                {Caret(2), Key(Qt::Key_Escape)},
                "1242____",
                "1242    ",
                2,
                0},
        CepCase{"UndoAndLineDeletingKeysChangeNothing",
                "12420010",
                {Caret(4), Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_K, Qt::ControlModifier),
                 Key(Qt::Key_U, Qt::ControlModifier)},
                "12420010",
                "12420010",
                4,
                0}),
    [](const ::testing::TestParamInfo<CepCase>& info) { return std::string(info.param.name); });

// Ctrl+C copies the shown text with its underscores, not the space-padded Reading().
TEST(CepEditTest, CopyGivesTheShownPositions) {
  CepEditFixture fixture("1242");
  testing::ShowActive(fixture.window);
  // Focusing with TabFocusReason selects every position, so the copy covers all eight.
  fixture.field->setFocus(Qt::TabFocusReason);
  QTest::keyClick(fixture.field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "1242____");
}

// After Backtab has selected everything, focus is moved away and the field is clicked at position
// 3. The click must leave no selection and put the caret at 3, so typing 8 turns "12420010" into
// "12480010".
TEST(CepEditTest, BacktabSelectsAllAndAClickPutsTheCaretWhereClicked) {
  CepEditFixture fixture("12420010");
  testing::ShowActive(fixture.window);
  fixture.after->setFocus(Qt::TabFocusReason);
  QTest::keyClick(fixture.after, Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), fixture.field);
  EXPECT_EQ(fixture.field->selectedText(), "12420010");

  // Moving focus to the first box first makes the click a fresh entry by mouse.
  fixture.before->setFocus(Qt::TabFocusReason);
  // A point inside the field that maps to the caret position 3.
  QPoint target(-1, fixture.field->height() / 2);
  // Character widths depend on the font, so the test scans each x from the left for the first
  // pixel that cursorPositionAt maps to 3. If none is found, x stays -1 and the ASSERT below stops
  // the test.
  for (int x = 0; x < fixture.field->width(); ++x) {
    if (fixture.field->cursorPositionAt(QPoint(x, target.y())) == 3) {
      target.setX(x);
      break;
    }
  }
  ASSERT_GE(target.x(), 0);
  QTest::mouseClick(fixture.field, Qt::LeftButton, Qt::NoModifier, target);
  EXPECT_EQ(QApplication::focusWidget(), fixture.field);
  EXPECT_FALSE(fixture.field->hasSelectedText());
  EXPECT_EQ(fixture.field->cursorPosition(), 3);
  QTest::keyClicks(fixture.field, "8");
  EXPECT_EQ(fixture.field->Reading(), "12480010");
}

// Typing 9 at position 0 makes "92420010", and leaving by Tab keeps it. Re-entering by Backtab
// takes a new snapshot, so Esc after typing 3 returns "92420010" rather than the initial
// "12420010".
TEST(CepEditTest, EscGoesBackToTheContentAtTheLatestFocus) {
  CepEditFixture fixture("12420010");
  testing::ShowActive(fixture.window);
  fixture.field->setFocus(Qt::TabFocusReason);
  fixture.field->setCursorPosition(0);
  QTest::keyClicks(fixture.field, "9");
  QTest::keyClick(fixture.field, Qt::Key_Tab);  // leave: no validation, content kept
  EXPECT_EQ(fixture.field->Reading(), "92420010");
  // Tab left focus on the after box, so Backtab is sent there to come back into the field.
  QTest::keyClick(fixture.after, Qt::Key_Backtab);
  fixture.field->setCursorPosition(1);
  QTest::keyClicks(fixture.field, "3");
  QTest::keyClick(fixture.field, Qt::Key_Escape);
  EXPECT_EQ(fixture.field->Reading(), "92420010");
}

// Focus that returns from the field's context menu, from another window or from the menu
// bar is no new entry: Esc still gives back the content from when the field was entered.
// Entering again by Tab, Backtab, mouse or shortcut takes a new one.
TEST(CepEditTest, EscSnapshotIsTakenOnlyWhenTheFieldIsReallyEntered) {
  // after_esc is the Reading() expected once Esc follows a focus loss and return with this reason.
  struct Case {
    Qt::FocusReason reason;
    const char* after_esc;
  };
  // The 9 typed at position 0 makes "92420010". For the popup, active-window and menu-bar reasons,
  // Esc still restores the original "12420010". For Tab, Backtab, mouse and shortcut, the new
  // snapshot already holds the 9.
  for (const Case& c :
       {Case{Qt::PopupFocusReason, "12420010"}, Case{Qt::ActiveWindowFocusReason, "12420010"},
        Case{Qt::MenuBarFocusReason, "12420010"}, Case{Qt::TabFocusReason, "92420010"},
        Case{Qt::BacktabFocusReason, "92420010"}, Case{Qt::MouseFocusReason, "92420010"},
        Case{Qt::ShortcutFocusReason, "92420010"}}) {
    // A fresh fixture per reason, so each case starts again from "12420010" with zero beeps.
    CepEditFixture fixture("12420010");
    testing::ShowActive(fixture.window);
    fixture.field->setFocus(Qt::TabFocusReason);
    fixture.field->setCursorPosition(0);
    QTest::keyClicks(fixture.field, "9");
    // Sending the focus events by hand gives the exact reason under test, without moving the
    // application's real focus elsewhere.
    QFocusEvent out(QEvent::FocusOut, c.reason);
    QApplication::sendEvent(fixture.field, &out);
    QFocusEvent in(QEvent::FocusIn, c.reason);
    QApplication::sendEvent(fixture.field, &in);
    QTest::keyClick(fixture.field, Qt::Key_Escape);
    EXPECT_EQ(fixture.field->Reading(), c.after_esc) << "focus reason " << c.reason;
  }
}

}  // namespace
}  // namespace consulta
