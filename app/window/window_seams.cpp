#include "window_seams.h"

#include <algorithm>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>

#include "consulta/keychain_store.h"

namespace consulta {

LocaleSettings SystemLocaleSettings() { return LocaleSettingsOf(QLocale::system()); }

LocaleSettings LocaleSettingsOf(const QLocale& locale) {
  LocaleSettings settings;
  const QString point = locale.decimalPoint();
  if (!point.isEmpty()) settings.decimal_separator = point.toStdString();
  settings.short_date_format = locale.dateFormat(QLocale::ShortFormat).toStdString();
  settings.time =
      TimeFormatFromPattern(locale.timeFormat(QLocale::LongFormat).toStdString(),
                            locale.amText().toStdString(), locale.pmText().toStdString());
  // The long pattern may spell the parts out ("H時mm分ss秒"); the separator is the one
  // between hour and minutes in the short pattern ("H:mm"), unless that too is a word
  // ("HH 'h' mm"): a word after the seconds would read wrong, so ":" stands in.
  const std::string separator =
      TimeFormatFromPattern(locale.timeFormat(QLocale::ShortFormat).toStdString(), {}, {})
          .separator;
  const QString separator_text = QString::fromStdString(separator);
  settings.time.separator = std::any_of(separator_text.begin(), separator_text.end(),
                                        [](QChar c) { return c.isLetter(); })
                                ? ":"
                                : separator;
  for (int month = 1; month <= 12; ++month) {
    settings.names.short_months[month - 1] =
        locale.monthName(month, QLocale::ShortFormat).toStdString();
    settings.names.long_months[month - 1] =
        locale.monthName(month, QLocale::LongFormat).toStdString();
  }
  for (int day = 1; day <= 7; ++day) {  // Monday is 1
    settings.names.short_days[day - 1] = locale.dayName(day, QLocale::ShortFormat).toStdString();
    settings.names.long_days[day - 1] = locale.dayName(day, QLocale::LongFormat).toStdString();
  }
  return settings;
}

LocalDateTime ToLocalDateTime(const QDateTime& when) {
  const QDateTime local = when.toLocalTime();
  const QDate date = local.date();
  const QTime time = local.time();
  return LocalDateTime{date.year(), date.month(),  date.day(),
                       time.hour(), time.minute(), time.second()};
}

WindowSeams SystemSeams() {
  WindowSeams seams;
  seams.locale = SystemLocaleSettings;
  seams.clock = [] { return QDateTime::currentDateTime(); };
  seams.message_box = [](QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    // The text comes from the server or from the user: never read it as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  seams.beep = [] { QApplication::beep(); };
  seams.settings = [] {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("consulta-prazo"),
                                       QStringLiteral("consulta-prazo"));
  };
  seams.credential_store = MakeSystemCredentialStore();
  seams.environment_variable = ProcessEnvironment();
  return seams;
}

}  // namespace consulta
