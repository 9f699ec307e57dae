// What the window takes from its surroundings: the user's regional settings, the local
// clock, the failure message box and the beep. Tests replace them; the program uses
// the system ones.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>

#include "consulta/presentation/timestamp.h"

class QLocale;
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
};

// The current regional settings of the user, as the toolkit reports them (the decimal
// separator as UTF-8 text, whatever its characters).
LocaleSettings SystemLocaleSettings();
// The same settings of a given locale.
LocaleSettings LocaleSettingsOf(const QLocale& locale);
// The system's settings, clock, message box and beep.
WindowSeams SystemSeams();
// The date and time parts of a local date-time.
LocalDateTime ToLocalDateTime(const QDateTime& when);

}  // namespace consulta
