// What the window takes from its surroundings: the user's regional settings, the local
// clock, the failure message box, the beep, where its settings persist, the credential
// store and the environment. Tests replace them; the program uses the system ones.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "consulta/backend/backend_choice.h"
#include "consulta/credential_store.h"
#include "consulta/presentation/timestamp.h"

class QLocale;
class QSettings;
class QWidget;

namespace consulta {

struct LocaleSettings {
  std::string decimal_separator = ".";
  std::string short_date_format = "dd/MM/yyyy";
  TimeFormat time;
  DateNames names;
};

struct WindowSeams {
  std::function<LocaleSettings()> locale;
  std::function<QDateTime()> clock;
  // Shows a modal box with the stop icon, one OK button, the caption and the text.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> message_box;
  std::function<void()> beep;
  // The settings kept between runs; none (nothing saved, nothing read) when empty.
  std::function<std::unique_ptr<QSettings>()> settings;
  // The system's credential store; null when there is none.
  std::shared_ptr<CredentialStore> credential_store;
  // An environment variable's value, nullopt when unset; none are read when empty.
  EnvironmentLookup environment_variable;
};

// The current regional settings of the user, as the toolkit reports them (the decimal
// separator as UTF-8 text, whatever its characters).
LocaleSettings SystemLocaleSettings();
// The same settings of a given locale.
LocaleSettings LocaleSettingsOf(const QLocale& locale);
// The system's locale, clock, message box, beep, settings, store and environment.
WindowSeams SystemSeams();
// The date and time parts of a local date-time.
LocalDateTime ToLocalDateTime(const QDateTime& when);

}  // namespace consulta
