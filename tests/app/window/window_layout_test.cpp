/*
 * Checks the main query window's starting layout and its keyboard and mouse behaviour through Qt
 * Test: each control's parent, geometry, text, items and selection, how a resize splits the height
 * between the fixed panel and the log, the Tab chain, and how boxes, lists, the button and the log
 * react to input. Each test builds a fresh window with MakeWindow over a FakeService answering
 * testing::EmptyReply and a SeamRecorder whose recorded boxes and beeps the tests read. The window
 * is shown and activated with ShowActive before any input, because focus and key events reach only
 * an active window. ExpectDefaults is the shared check, run both on a first window and on a second
 * one built after an edited first window was destroyed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "window_test_support.h"

namespace consulta {
namespace {

using testing::FakeService;
using testing::SeamRecorder;
using testing::ShowActive;

// The window owns the service it is given; returning a unique_ptr lets a test end a window's life
// at a scope's close, which ASecondWindowShowsTheSameDefaults relies on.
std::unique_ptr<TForm1> MakeWindow(SeamRecorder& seams) {
  return std::make_unique<TForm1>(std::make_unique<FakeService>(testing::EmptyReply),
                                  seams.Seams());
}

// Collects the item texts in index order so a whole list compares in one EXPECT_EQ; a list with no
// items gives an empty QStringList.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Reads only, through a const reference, so it can run on any shown window; every geometry is an
// exact pixel rectangle in the parent's coordinates, so moving any control by one pixel fails
// here.
void ExpectDefaults(const TForm1& form) {
  EXPECT_EQ(form.windowTitle(),
            QString::fromUtf8("Consulta Prazo e Preço dos Correios Sedex / PAC"));
  EXPECT_EQ(form.objectName(), "Form1");
  // The height splits as the panel's 433 plus the log's 216 = 649, and both take the full width of
  // 688, as the next geometry checks pin.
  EXPECT_EQ(form.size(), QSize(688, 649));
  EXPECT_EQ(form.pos(), QPoint(302, 17));
  EXPECT_FALSE(form.windowIcon().isNull());

  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 688, 433));
  EXPECT_EQ(form.Panel1->frameShape(), QFrame::Panel);
  EXPECT_EQ(form.Panel1->frameShadow(), QFrame::Raised);
  EXPECT_EQ(form.Memo1->geometry(), QRect(0, 433, 688, 216));
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  // Wrapping at the widget width with the horizontal bar always off means long log lines wrap
  // rather than scroll sideways.
  EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The log stays editable; TheLogTakesTypingAndLineBreaks checks typing into it.
  EXPECT_FALSE(form.Memo1->isReadOnly());

  struct ListDefault {
    const QComboBox* list;
    QRect geometry;
    QStringList items;
    QString selected;
  };
  // The two yes/no lists start on "N", their second item, so their default index is 1 rather than
  // 0.
  const ListDefault lists[] = {
      {form.CbServico,
       {152, 20, 217, 22},
       {"40010 SEDEX Varejo", "40045 SEDEX a Cobrar Varejo", "40215 SEDEX 10 Varejo",
        "40290 SEDEX Hoje Varejo", "41106 PAC Varejo"},
       "40010 SEDEX Varejo"},
      {form.CbFormato,
       {192, 156, 177, 22},
       {"1 Caixa/Pacote", "2 Rolo/Prisma", "3 Envelope"},
       "1 Caixa/Pacote"},
      {form.cbMaoPropria, {176, 320, 105, 22}, {"S", "N"}, "N"},
      {form.cbAvisoRecebimento, {176, 384, 105, 22}, {"S", "N"}, "N"},
  };
  for (const auto& l : lists) {
    // Tags any failure inside the loop with the list's object name, since the four rows share the
    // same assertions.
    SCOPED_TRACE(l.list->objectName().toStdString());
    EXPECT_EQ(l.list->parentWidget(), form.Panel1);
    EXPECT_EQ(l.list->geometry(), l.geometry);
    EXPECT_EQ(Items(l.list), l.items);
    EXPECT_EQ(l.list->currentText(), l.selected);
    // Not editable, so only the listed items can be chosen; ListsOfferOnlyTheirItems checks this
    // from the keyboard.
    EXPECT_FALSE(l.list->isEditable());
  }

  struct BoxDefault {
    const QLineEdit* box;
    QRect geometry;
    QString text;
  };
  // The two postal-code boxes are 119 and 118 wide against the others' 121, so each row pins its
  // width exactly rather than sharing one size.
  const BoxDefault boxes[] = {
      {form.EPeso, {152, 120, 121, 24}, "1"},
      {form.ecomprimento, {176, 192, 121, 24}, "80"},
      {form.ealtura, {176, 224, 121, 24}, "20"},
      {form.elargura, {176, 256, 121, 24}, "15"},
      {form.ediametro, {176, 288, 121, 24}, "79"},
      {form.eValorDeclarado, {176, 352, 121, 24}, "0"},
      {form.CepOrigem, {152, 56, 119, 24}, "12420010"},
      {form.CepDestino, {152, 88, 118, 24}, "11420010"},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    EXPECT_EQ(b.box->parentWidget(), form.Panel1);
    EXPECT_EQ(b.box->geometry(), b.geometry);
    EXPECT_EQ(b.box->text(), b.text);
  }
  // Reading is the postal-code box's own value beside text(): with all eight digits present the
  // two agree, while AnIncompletePostalCodeIsLeftWithoutAnyMessage shows unfilled places reading
  // as spaces but shown as underscores.
  EXPECT_EQ(form.CepOrigem->Reading(), "12420010");
  EXPECT_EQ(form.CepDestino->Reading(), "11420010");
  // QLineEdit's own default maxLength is 32767, so this checks the weight box was given a far
  // larger limit.
  EXPECT_GE(form.EPeso->maxLength(), 1'000'000);

  struct LabelDefault {
    const QLabel* label;
    QPoint position;
    const char* text;
  };
  // Labels are checked by position and a fixed height of 16 only, leaving their width to follow
  // the text.
  const LabelDefault labels[] = {
      {form.Label1, {32, 64}, "Cep Origem:"},
      {form.Label2, {24, 24}, "Serviço a calcular:"},
      {form.Label3, {32, 96}, "Cep Destino:"},
      {form.Label4, {32, 128}, "Peso (Kg):"},
      {form.Label5, {296, 120}, "Para envelopes o máximo é 1 kg"},
      {form.Label6, {32, 160}, "Formato da Encomenda:"},
      {form.Label7, {32, 192}, "Comprimento (cm):"},
      {form.Label8, {32, 224}, "Altura (cm):"},
      {form.Label9, {32, 256}, "Largura (cm):"},
      {form.Label10, {32, 288}, "Diâmetro (cm):"},
      {form.Label11, {320, 224}, "Se envelope informar 0"},
      {form.Label12, {32, 324}, "Serviço Mão Própria:"},
      {form.Label13, {34, 356}, "Valor declarado:"},
      {form.Label14, {320, 360}, "Se não optar pelo serviço informar 0"},
      {form.Label15, {32, 388}, "Aviso Recebimento:"},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.label->parentWidget(), form.Panel1);
    EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
    EXPECT_EQ(l.label->pos(), l.position);
    EXPECT_EQ(l.label->height(), 16);
    // Plain text, so a label's text is shown as written and never read as rich text.
    EXPECT_EQ(l.label->textFormat(), Qt::PlainText);
  }

  EXPECT_EQ(form.btnConsultar->text(), "Consultar");
  EXPECT_EQ(form.btnConsultar->geometry(), QRect(344, 392, 75, 25));
  // Not the default button, so Return pressed in another control does not press it;
  // EnterPressesTheButtonOnlyWhileItHasTheFocus checks that from the keyboard.
  EXPECT_FALSE(form.btnConsultar->isDefault());

  // The two additions: the back end and the way to change it, in the panel's free
  // top-right corner, clear of every other control.
  EXPECT_EQ(form.btnConfigurar->text(), QString::fromUtf8("Configurar…"));
  EXPECT_EQ(form.btnConfigurar->parentWidget(), form.Panel1);
  EXPECT_FALSE(form.btnConfigurar->isDefault());
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: Calculador SOAP"));
  EXPECT_EQ(form.lblServico->parentWidget(), form.Panel1);
  // The comparison's button under the label, in the same right-hand column.
  EXPECT_EQ(form.btnComparar->text(), QString::fromUtf8("Comparar serviços…"));
  EXPECT_EQ(form.btnComparar->parentWidget(), form.Panel1);
  EXPECT_FALSE(form.btnComparar->isDefault());
  // QRect::bottom() is top + height - 1, so this alone allows the button to share the label's last
  // pixel row; the overlap loop below rules that out.
  EXPECT_GE(form.btnComparar->y(), form.lblServico->geometry().bottom());
  EXPECT_EQ(form.btnComparar->geometry().right(), form.btnConfigurar->geometry().right());
  // At least as wide as its size hint, so the longer caption is not clipped.
  EXPECT_GE(form.btnComparar->width(), form.btnComparar->sizeHint().width());
  // Each added control must lie inside the panel's contentsRect, which leaves out the raised
  // frame, and must overlap no other direct child of the panel, the other added controls included.
  const QWidget* const added_controls[] = {form.btnConfigurar, form.lblServico, form.btnComparar};
  for (const QWidget* added : added_controls) {
    SCOPED_TRACE(added->objectName().toStdString());
    EXPECT_TRUE(form.Panel1->contentsRect().contains(added->geometry()));
    // Direct children only, so inner widgets of a combo or line edit are left out and every
    // rectangle compared is in the panel's coordinates.
    for (const QWidget* other : form.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == added) continue;
      EXPECT_FALSE(added->geometry().intersects(other->geometry()))
          << other->objectName().toStdString();
    }
  }

  // QFontInfo reports the font actually resolved rather than the one requested, so the 13-pixel
  // size is checked as it will be drawn.
  const QFontInfo font(form.font());
  EXPECT_EQ(font.pixelSize(), 13);
  EXPECT_FALSE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(QFontInfo(form.CepOrigem->font()).pixelSize(), 13);
}

TEST(WindowLayoutTest, EveryControlStartsAtItsDefault) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  ExpectDefaults(*form);
}

// The first window is changed and destroyed before the second is built, so any state that outlived
// a window would show up as a differing default in the second.
TEST(WindowLayoutTest, ASecondWindowShowsTheSameDefaults) {
  SeamRecorder seams;
  {
    auto first = MakeWindow(seams);
    ShowActive(*first);
    first->EPeso->setText("7");
    first->CepOrigem->SetDigits("1");
    first->CbServico->setCurrentIndex(3);
  }
  auto second = MakeWindow(seams);
  ShowActive(*second);
  ExpectDefaults(*second);
}

TEST(WindowLayoutTest, ResizingGrowsTheLogAndKeepsThePanelHeight) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  // The panel keeps its height of 433 and stretches only in width; the log takes the rest: 800 -
  // 433 = 367 here and 560 - 433 = 127 after the next resize.
  form->resize(900, 800);
  // A zero wait lets the resize and layout events run before the geometries are read.
  QTest::qWait(0);
  EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 900, 433));
  EXPECT_EQ(form->Memo1->geometry(), QRect(0, 433, 900, 367));
  form->resize(600, 560);
  QTest::qWait(0);
  EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 600, 433));
  EXPECT_EQ(form->Memo1->geometry(), QRect(0, 433, 600, 127));
}

TEST(WindowLayoutTest, TabVisitsTheControlsInOrderAndWraps) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->CbServico->setFocus(Qt::TabFocusReason);
  // The list ends with CbServico again to cover the wrap; the loop asserts entries 0 to 15 and
  // presses Tab 16 times, so the final entry is never asserted inside it, and the first Backtab
  // landing on Memo1 is what confirms focus came back to CbServico.
  const QWidget* const order[] = {
      form->CbServico,    form->CepOrigem,     form->CepDestino,      form->EPeso,
      form->CbFormato,    form->ecomprimento,  form->ealtura,         form->elargura,
      form->ediametro,    form->cbMaoPropria,  form->eValorDeclarado, form->cbAvisoRecebimento,
      form->btnConsultar, form->btnConfigurar, form->btnComparar,     form->Memo1,
      form->CbServico};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    // ASSERT stops at the first wrong stop, and the step index tells which Tab went astray. Tab
    // leaves Memo1 only because the log takes Tab as a focus change rather than inserting a tab
    // character.
    ASSERT_EQ(QApplication::focusWidget(), order[i]) << "step " << i;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // And back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form->Memo1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form->btnComparar);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form->btnConfigurar);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form->btnConsultar);
}

TEST(WindowLayoutTest, EnterInThePostalCodeFieldsMovesOnLikeTab) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->CepOrigem->setFocus(Qt::TabFocusReason);
  // Both Return and the keypad's Enter move on, and the next box's whole value is selected as
  // after a Tab, while neither postal code changes.
  QTest::keyClick(form->CepOrigem, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), form->CepDestino);
  EXPECT_EQ(form->CepDestino->selectedText(), "11420010");  // entered as by Tab
  QTest::keyClick(form->CepDestino, Qt::Key_Enter);
  EXPECT_EQ(QApplication::focusWidget(), form->EPeso);
  EXPECT_EQ(form->EPeso->selectedText(), "1");
  EXPECT_EQ(form->CepOrigem->Reading(), "12420010");
  EXPECT_EQ(form->CepDestino->Reading(), "11420010");
}

TEST(WindowLayoutTest, AnIncompletePostalCodeIsLeftWithoutAnyMessage) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->CepOrigem->setFocus(Qt::TabFocusReason);
  // With the caret after the eighth digit, four backspaces clear the last four: "12420010" becomes
  // "1242____".
  form->CepOrigem->setCursorPosition(8);
  for (int i = 0; i < 4; ++i) QTest::keyClick(form->CepOrigem, Qt::Key_Backspace);
  QTest::keyClick(form->CepOrigem, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->CepDestino);
  // Leaving an incomplete code by Tab raises neither a message box nor a beep.
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_EQ(seams.beeps, 0);
  EXPECT_EQ(form->CepOrigem->text(), "1242____");
  EXPECT_EQ(form->CepOrigem->Reading(), "1242    ");
  // Tabbing into CepDestino and typing 5 leaves 5 and seven unfilled positions.
  QTest::keyClicks(form->CepDestino, "5");
  // The whole code was selected on entry by Tab, so the first keystroke replaces it rather than
  // being inserted.
  EXPECT_EQ(form->CepDestino->Reading(), "5       ");
  // A letter is refused with a beep through the window's seam.
  QTest::keyClicks(form->CepDestino, "x");
  // Reading is unchanged, so the letter was dropped as well as signalled.
  EXPECT_EQ(seams.beeps, 1);
  EXPECT_EQ(form->CepDestino->Reading(), "5       ");
}

TEST(WindowLayoutTest, TextBoxesSelectAllWhenEnteredByKeyboardOnly) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->ecomprimento->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->ecomprimento, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->ealtura);
  // Entered by Tab or Backtab, the box's whole value is selected, so typing replaces it.
  EXPECT_EQ(form->ealtura->selectedText(), "20");
  QTest::keyClick(form->ealtura, Qt::Key_Backtab);
  EXPECT_EQ(form->ecomprimento->selectedText(), "80");
  // Entered with the mouse: the caret goes where clicked, nothing is selected.
  QTest::mouseClick(form->elargura, Qt::LeftButton, Qt::NoModifier, QPoint(2, 12));
  EXPECT_EQ(QApplication::focusWidget(), form->elargura);
  EXPECT_FALSE(form->elargura->hasSelectedText());
  // Any text is accepted.
  QTest::keyClicks(form->elargura, " 1.2,x$ ");
  // The click at x = 2 puts the caret before "15", so the typed characters go in front of the old
  // value unfiltered.
  EXPECT_EQ(form->elargura->text(), " 1.2,x$ 15");
}

TEST(WindowLayoutTest, ListsOfferOnlyTheirItems) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->CbFormato->setFocus(Qt::TabFocusReason);
  // "zz" matches no item, so the selection stays on the first one.
  QTest::keyClicks(form->CbFormato, "zz");
  EXPECT_EQ(form->CbFormato->currentText(), "1 Caixa/Pacote");
  QTest::keyClick(form->CbFormato, Qt::Key_Down);
  EXPECT_EQ(form->CbFormato->currentText(), "2 Rolo/Prisma");
  QTest::keyClick(form->CbFormato, Qt::Key_Down);
  // The second Down reaches the last item and the third leaves it there, since the list does not
  // wrap.
  QTest::keyClick(form->CbFormato, Qt::Key_Down);
  EXPECT_EQ(form->CbFormato->currentText(), "3 Envelope");
}

TEST(WindowLayoutTest, EnterPressesTheButtonOnlyWhileItHasTheFocus) {
  SeamRecorder seams;
  // A raw pointer is kept to read the call count after ownership passes to the form; the form
  // lives on the stack until the test ends, so the pointer stays valid for every read.
  auto* service = new FakeService(testing::EmptyReply);
  TForm1 form(std::unique_ptr<CalcPrecoPrazoWSSoap>(service), seams.Seams());
  ShowActive(form);
  form.EPeso->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.EPeso, Qt::Key_Return);
  QTest::keyClick(form.EPeso, Qt::Key_Escape);
  // Neither Return nor Escape in a box runs a query, and Escape on the button does not either;
  // only Return while the button has focus calls the service, exactly once.
  EXPECT_EQ(service->calls, 0);
  form.btnConsultar->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.btnConsultar, Qt::Key_Escape);
  EXPECT_EQ(service->calls, 0);
  QTest::keyClick(form.btnConsultar, Qt::Key_Return);
  EXPECT_EQ(service->calls, 1);
}

// A reply longer than the log shows a vertical scroll bar and its newest line; a short
// one shows no bar, and the log's place in the window never changes.
TEST(WindowLayoutTest, TheLogScrollsOnlyWhenItsLinesOverflowAndKeepsTheNewestInView) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  QScrollBar* bar = form->Memo1->verticalScrollBar();
  // Three lines fit in the log's 216 pixels, so no bar is shown.
  for (int i = 1; i <= 3; ++i) form->AppendLogLine("line " + std::to_string(i));
  // Processing events lets the document layout update the scroll bar before it is read.
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(form->Memo1->geometry(), QRect(0, 433, 688, 216));

  // Two services' worth of lines: more than the default log shows.
  for (int i = 4; i <= 27; ++i) form->AppendLogLine("line " + std::to_string(i));
  QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_GT(bar->maximum(), 0);
  // The bar at its maximum means the view is scrolled to the end.
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(form->Memo1->document()->lastBlock().text(), "line 27");
  QTextCursor end(form->Memo1->document());
  end.movePosition(QTextCursor::End);
  // The rectangle of the end position lies between 0 and the viewport's height, so the newest line
  // is inside the visible area.
  const QRect shown = form->Memo1->cursorRect(end);  // in the visible area's coordinates
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), form->Memo1->viewport()->height());
  EXPECT_EQ(form->Memo1->geometry(), QRect(0, 433, 688, 216));
  EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // The next query empties the log: the bar goes again.
  form->Memo1->clear();
  form->AppendLogLine("line 1");
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
}

TEST(WindowLayoutTest, TheLogTakesTypingAndLineBreaks) {
  SeamRecorder seams;
  auto form = MakeWindow(seams);
  ShowActive(*form);
  form->Memo1->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(form->Memo1, "ab");
  // Return reaches the log as a line break, since the button is not the window's default.
  QTest::keyClick(form->Memo1, Qt::Key_Return);
  QTest::keyClicks(form->Memo1, "c");
  EXPECT_EQ(form->Memo1->toPlainText(), "ab\nc");
}

}  // namespace
}  // namespace consulta
