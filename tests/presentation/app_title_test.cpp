#include "consulta/presentation/app_title.h"

#include <gtest/gtest.h>

namespace consulta {
namespace {

TEST(ApplicationTitleTest, NameWithoutDirectoryCutAtFirstDotLoweredAfterFirst) {
  EXPECT_EQ(ApplicationTitle("/usr/bin/consulta-prazo"), "consulta-prazo");
  EXPECT_EQ(ApplicationTitle("C:\\Programas\\ConsultaPrazo.exe"), "Consultaprazo");
  EXPECT_EQ(ApplicationTitle("/opt/x.y/CONSULTA.v2.bin"), "Consulta");
  EXPECT_EQ(ApplicationTitle("relative/PRAZO"), "Prazo");
  EXPECT_EQ(ApplicationTitle("Ünico.exe"), "Ünico");
  EXPECT_EQ(ApplicationTitle("aÇÃO"), "ação");
  EXPECT_EQ(ApplicationTitle(".hidden"), "");
  EXPECT_EQ(ApplicationTitle(""), "");
  EXPECT_EQ(ApplicationTitle("/dir/"), "");
}

// Every character after the first is lowered, whatever its script; what is no letter or
// no UTF-8 passes unchanged.
TEST(ApplicationTitleTest, LowersEveryScriptAfterTheFirstCharacter) {
  struct Case {
    const char* path;
    const char* title;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"AŠB.exe", "Ašb"},
           {"ΑΒΓ", "Αβγ"},
           {"ΣΟΦΙΑ", "Σοφια"},
           {"ПРАЗО.exe", "Празо"},
           {"ǅǄǇ", "ǅǆǉ"},
           {"XİI", "Xii"},
           {"AＢＣ", "Aｂｃ"},
           {"A\xF0\x90\x90\x80", "A\xF0\x90\x90\xA8"},  // Deseret
           {"É\xFF\xC3Z", "É\xFF\xC3z"},
           {"A\xF8\x80\x80Q", "A\xF8\x80\x80q"},
           {"ÀÉ×Þ", "Àé×þ"},
           {"A1-_$", "A1-_$"},
       })
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace consulta
