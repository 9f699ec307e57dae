#include "window_seams.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>

namespace consulta {

LocaleSettings SystemLocaleSettings() {
  const QLocale locale = QLocale::system();
  LocaleSettings settings;
  const QString point = locale.decimalPoint();
  if (point.size() == 1 && point[0].unicode() > 32 && point[0].unicode() < 127) {
    settings.decimal_separator = static_cast<char>(point[0].unicode());
  }
  settings.short_date_format = locale.dateFormat(QLocale::ShortFormat).toStdString();
  settings.time =
      TimeFormatFromPattern(locale.timeFormat(QLocale::LongFormat).toStdString(),
                            locale.amText().toStdString(), locale.pmText().toStdString());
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
    box.exec();
  };
  seams.beep = [] { QApplication::beep(); };
  seams.settings = [] {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("consulta-prazo"),
                                       QStringLiteral("consulta-prazo"));
  };
  seams.credential_store = MakeSystemCredentialStore();
  seams.environment_variable = [](const char* name) -> std::optional<std::string> {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
  };
  return seams;
}

}  // namespace consulta
