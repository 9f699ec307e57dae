// The regional settings the window reads from a locale: the decimal separator as text and
// the time written with the separator of the short time pattern.
#include <gtest/gtest.h>

#include <QLocale>
#include <string>

#include "consulta/presentation/timestamp.h"
#include "window_seams.h"

namespace consulta {
namespace {

TEST(LocaleSettingsTest, SeparatorsAreTheLocalesOwnWhateverTheirCharacters) {
  struct Case {
    const char* locale;
    std::string decimal_separator;
    std::string time;  // 09:05:07 in the morning
  };
  const LocalDateTime when{2026, 3, 5, 9, 5, 7};
  for (const Case& c : {
           Case{"pt_BR", ",", "09:05:07"},
           Case{"en_US", ".", "9:05:07 AM"},
           Case{"ar_EG", "\u066B", ""},
           Case{"fa_IR", "\u066B", ""},
           Case{"ja_JP", ".", "9:05:07"},
           Case{"fr_CA", ",", "09:05:07"},
           Case{"th_TH", ".", "9:05:07"},
       }) {
    const LocaleSettings settings = LocaleSettingsOf(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(settings.decimal_separator, c.decimal_separator) << c.locale;
    if (!c.time.empty()) {
      EXPECT_EQ(FormatTime(when, settings.time), c.time) << c.locale;
    }
  }
}

}  // namespace
}  // namespace consulta
