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

}  // namespace
}  // namespace consulta
