/*
 * Tests RunShowingFailures and the message boxes it opens through WindowSeams. With SystemSeams a
 * real QMessageBox appears, and a zero-delay timer reads it and clicks Ok from inside its modal
 * loop. With testing::SeamRecorder the box texts are collected in boxes instead. The cases cover
 * an EAbort that shows nothing, the full stop added to a message, a rejected login replaced by a
 * settings hint, control characters shown as escapes and markup shown as plain text.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "consulta/errors.h"
#include "failure_display.h"
#include "window_test_support.h"

namespace consulta {
namespace {

TEST(FailureBoxTest, TheSystemBoxHasTheStopIconTheCaptionAndOneOkButton) {
  QWidget owner;
  owner.show();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;
  int buttons = 0;
  // The lambda captures locals by reference; this is fine because RunShowingFailures does not
  // return until the box is closed.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    icon = box->icon();
    caption = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  const WindowSeams seams = SystemSeams();
  RunShowingFailures(seams, &owner,
                     [] { throw EConvertError("'abc' is not a valid floating point value"); });
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(caption, QCoreApplication::applicationName());
  // The caption is the application name, here the test binary's own.
  EXPECT_EQ(caption, "app_window_tests");
  // The message had no final full stop, so one is added.
  EXPECT_EQ(text, "'abc' is not a valid floating point value.");
  EXPECT_EQ(buttons, 1);
}

// Messages come from the server and from the user: whatever looks like markup in them is
// shown as the characters it is.
TEST(FailureBoxTest, MarkupInAMessageIsShownAsPlainText) {
  // One message holds tags, the other an image pointing at a local file plus entities. The shown
  // text must equal the message exactly, so "&lt;" stays as those four characters.
  for (const QString& message : {QString("'<b>x</b>' is not a valid floating point value"),
                                 QString("Server says <img src=\"/etc/hostname\"> &lt;here&gt;")}) {
    QWidget owner;
    owner.show();
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat label_format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      format = box->textFormat();
      // Finds the label that displays the message, so the plain-text format is checked on the
      // label itself as well as on the box.
      for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == box->text()) {
          label_format = label->textFormat();
          shown = label->text();
        }
      box->button(QMessageBox::Ok)->click();
    });
    SystemSeams().message_box(&owner, "caption", message);
    EXPECT_EQ(format, Qt::PlainText) << message.toStdString();
    EXPECT_EQ(label_format, Qt::PlainText) << message.toStdString();
    EXPECT_EQ(shown, message);
  }
}

TEST(FailureBoxTest, ASilentAbortOpensNothing) {
  testing::SeamRecorder recorder;
  const WindowSeams seams = recorder.Seams();
  // An EAbort opens no box, while a std::runtime_error opens one with "." appended.
  RunShowingFailures(seams, nullptr, [] { throw EAbort(); });
  EXPECT_TRUE(recorder.boxes.empty());
  RunShowingFailures(seams, nullptr, [] { throw std::runtime_error("other kind"); });
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "other kind.");
}

TEST(FailureBoxTest, ARejectedLoginNamesTheSettingsToCheck) {
  testing::SeamRecorder recorder;
  const WindowSeams seams = recorder.Seams();
  // A 401 rejection is shown as the hint naming the settings to check. The 400 error below is
  // shown exactly as thrown, with no "." added.
  RunShowingFailures(seams, nullptr, [] { throw ELoginRejected("Unauthorized (HTTP 401)", 401); });
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text,
            QString::fromUtf8("A API REST recusou o login. Confira em Configurar… o Usuário, o "
                              "Código de acesso (ou a variável CONSULTA_CODIGO_ACESSO, quando "
                              "definida) e o Cartão de postagem."));
  // Other REST errors keep the library's words.
  RunShowingFailures(seams, nullptr,
                     [] { throw ERestError("CEP de destino inválido. (HTTP 400)", 400); });
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[1].text, QString::fromUtf8("CEP de destino inválido. (HTTP 400)"));
}

TEST(FailureBoxTest, ControlCharactersShowAsEscapesAfterTheFullStopRule) {
  testing::SeamRecorder recorder;
  const WindowSeams seams = recorder.Seams();
  // The first message ends in a letter, so it gets "." and then shows ESC and BEL as \x1b and
  // \x07. "cut\r" ends in a control character, so it gets no "." and shows as "cut\r" written out.
  RunShowingFailures(seams, nullptr, [] { throw std::runtime_error("Bad \x1b]0;x\x07gateway"); });
  // The rule reads the raw text: a message ending in a control character gets no ".".
  RunShowingFailures(seams, nullptr, [] { throw std::runtime_error("cut\r"); });
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].text, "Bad \\x1b]0;x\\x07gateway.");
  EXPECT_EQ(recorder.boxes[1].text, "cut\\r");
}

}  // namespace
}  // namespace consulta
