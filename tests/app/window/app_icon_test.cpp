#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "app_icon.h"

namespace consulta {
namespace {

// The icon built into the program (from a static library's resources) is there at every
// size the installation puts in the icon theme, drawn rather than blank.
TEST(AppIconTest, TheBuiltInIconIsDrawnAtEachInstalledSize) {
  const QIcon icon = ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {48, 128, 256}) {
    SCOPED_TRACE(size);
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);  // the parcel's middle
    EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);         // the empty corner
  }
}

TEST(AppIconTest, TheApplicationNamesItsDesktopEntryAndCarriesTheIcon) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), DesktopId());
  EXPECT_FALSE(DesktopId().isEmpty());
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

}  // namespace
}  // namespace consulta
