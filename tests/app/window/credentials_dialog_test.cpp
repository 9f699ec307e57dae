/*
 * Tests the credentials prompt. DialogCredentialsPrompt::Ask opens a modal CredentialsDialog and
 * returns the typed user name and password on Ok, or nothing on Cancel. Ask blocks in the dialog's
 * own event loop, so AnswerNextDialog first queues a zero-delay timer that runs inside that loop.
 * The timer records the password's echo mode and the override cursor, then types the answer and
 * clicks a button. A further test checks that control characters in the realm are shown as
 * escapes.
 */
#include "credentials_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace consulta {
namespace {

// Answers the next modal credentials dialog with the given input.
void AnswerNextDialog(const QString& user, const QString& password, bool ok,
                      QLineEdit::EchoMode* echo, std::optional<Qt::CursorShape>* cursor) {
  // A zero-delay single shot fires once the modal dialog's loop runs, so this must be queued
  // before Ask is called. echo and cursor point at test locals that outlive the call.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<CredentialsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    *echo = dialog->Password()->echoMode();
    if (const QCursor* c = QApplication::overrideCursor()) *cursor = c->shape();
    QTest::keyClicks(dialog->UserName(), user);
    QTest::keyClicks(dialog->Password(), password);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
  });
}

TEST(CredentialsDialogTest, OkGivesTheTypedCredentialsWithAMaskedPassword) {
  QWidget owner;
  DialogCredentialsPrompt prompt(&owner);
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  std::optional<Qt::CursorShape> cursor;
  AnswerNextDialog("usuario", "s3nha", true, &echo, &cursor);
  // The wait cursor has to be back after Ask, and the dialog must have shown an arrow while it was
  // open, as checked below.
  QApplication::setOverrideCursor(Qt::WaitCursor);  // as during a call
  const auto answer = prompt.Ask(AuthDemand{407, "http://127.0.0.1:1/x", "proxy"});
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QApplication::restoreOverrideCursor();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->user_name, "usuario");
  EXPECT_EQ(answer->password, "s3nha");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_EQ(cursor, Qt::ArrowCursor);
}

TEST(CredentialsDialogTest, TheRealmShowsItsControlCharactersAsEscapes) {
  // Carriage return and ESC in the realm must appear as the visible escapes \r and \x1b, not as
  // raw characters.
  CredentialsDialog dialog(AuthDemand{401, "http://127.0.0.1:1/x", "a\rb\x1b[2Jc"});
  const auto* prompt = dialog.findChild<QLabel*>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(),
            QStringLiteral("O servidor pede usuário e senha para http://127.0.0.1:1/x "
                           "(a\\rb\\x1b[2Jc)."));
}

TEST(CredentialsDialogTest, CancelGivesNothing) {
  QWidget owner;
  DialogCredentialsPrompt prompt(&owner);
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  std::optional<Qt::CursorShape> cursor;
  AnswerNextDialog("u", "p", false, &echo, &cursor);
  EXPECT_FALSE(prompt.Ask(AuthDemand{401, "http://127.0.0.1:1/x", ""}).has_value());
}

}  // namespace
}  // namespace consulta
