// Helpers of the window tests: seams with a fixed locale, a scripted clock, a recorded
// message box, a beep counter, settings in a throwaway file, a credential store in
// memory and a scripted environment; a fake service; a shown and active window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/credential_store.h"
#include "query_window.h"
#include "window_seams.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace consulta::testing {

struct RecordedBox {
  QWidget* owner;
  QString caption;
  QString text;
};

// Seams whose effects the test can read.
struct SeamRecorder {
  LocaleSettings locale;
  std::vector<QDateTime> times;  // handed out in order; the last one repeats
  std::size_t clock_calls = 0;
  std::vector<RecordedBox> boxes;
  int beeps = 0;
  QTemporaryDir settings_dir;  // this recorder's own settings scope
  std::shared_ptr<CredentialStore> store = std::make_shared<MemoryCredentialStore>();
  std::map<std::string, std::string> environment;

  QString SettingsPath() const { return settings_dir.filePath(QStringLiteral("settings.ini")); }

  SeamRecorder() {
    locale.decimal_separator = ',';
    locale.short_date_format = "dd/MM/yyyy";
    locale.time = TimeFormatFromPattern("HH:mm:ss", "AM", "PM");
    times = {QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  }

  WindowSeams Seams() {
    WindowSeams seams;
    seams.locale = [this] { return locale; };
    seams.clock = [this] {
      const QDateTime now = times[std::min(clock_calls, times.size() - 1)];
      ++clock_calls;
      return now;
    };
    seams.message_box = [this](QWidget* owner, const QString& caption, const QString& text) {
      boxes.push_back({owner, caption, text});
    };
    seams.beep = [this] { ++beeps; };
    seams.settings = [this] {
      return std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat);
    };
    seams.credential_store = store;
    seams.environment_variable = [this](const char* name) -> std::optional<std::string> {
      const auto found = environment.find(name);
      if (found == environment.end()) return std::nullopt;
      return found->second;
    };
    return seams;
  }
};

// Answers every call through a handler and keeps the arguments of the last one.
class FakeService : public InvokableBase {
 public:
  using Handler = std::function<std::unique_ptr<cResultado>()>;
  explicit FakeService(Handler handler) : handler_(std::move(handler)) {}

  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override {
    ++calls;
    operation_name = std::string(operation.name);
    captured = std::move(arguments);
    return handler_();
  }

  int calls = 0;
  std::string operation_name;
  std::vector<ParamValue> captured;

 private:
  Handler handler_;
};

inline std::unique_ptr<cResultado> EmptyReply() { return std::make_unique<cResultado>(); }

// Shows the window and makes it the active one, so that keyboard input reaches it.
inline void ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Calls the step with the next modal dialog of the type once it is open (the dialog may
// wait for a credential store before it shows). Fails after 10 s without one.
template <typename Dialog>
void OnNextModal(std::function<void(Dialog&)> step) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout,
                   [timer, step = std::move(step), deadline = QDeadlineTimer(10'000)] {
                     auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
                     if (dialog == nullptr && !deadline.hasExpired()) return;
                     timer->stop();
                     timer->deleteLater();
                     if (dialog == nullptr) {
                       ADD_FAILURE() << "no dialog opened";
                       return;
                     }
                     step(*dialog);
                   });
  timer->start();
}

// The UTF-8 texts as lines.
inline QStringList Utf8Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* line : lines) out << QString::fromUtf8(line);
  return out;
}

// The lines of the result log.
inline QStringList LogLines(const TForm1& form) {
  const QString text = form.Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

}  // namespace consulta::testing
