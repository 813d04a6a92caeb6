// Pictures from the resources: fitted, centred and tinted.

#include "gui/app/Assets.h"

#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Renders pictures from the resources to images and reads single pixels, whose opacity tells where
// the picture lies in its box. An SVG is drawn at the size asked for, while a bitmap keeps its
// own. The two also differ when the resource is missing: the SVG gives a clear image of the asked
// size, the bitmap a null one.
TEST(AssetsTest, AnSvgFitsItsBoxCentredAndTakesTheTint) {
    const SvgGenImage icon(QStringLiteral("assets/app_icon.svg"));
    EXPECT_EQ(icon.defaultSize(), QSize(128, 128));

    // A square picture in a 200 x 100 box: 100 x 100 in the middle.
    const QImage fitted = icon.svg(200, 100).toImage();
    ASSERT_EQ(fitted.size(), QSize(200, 100));
    // The picture covers columns 50 to 149, so columns 20 and 180 fall in the clear bands on
    // either side.
    EXPECT_EQ(fitted.pixelColor(20, 50).alpha(), 0) << "left of the picture";
    EXPECT_EQ(fitted.pixelColor(180, 50).alpha(), 0) << "right of the picture";
    EXPECT_EQ(fitted.pixelColor(100, 12).alpha(), 255) << "inside the picture's square";

    const QImage sized = icon.svg(64).toImage();
    EXPECT_EQ(sized.size(), QSize(64, 64)) << "the missing side follows the picture's proportions";

    const QImage tinted = icon.svg(100, 100, QColor(Qt::red)).toImage();
    const QColor inside = tinted.pixelColor(50, 8);
    EXPECT_EQ(inside.alpha(), 255);
    // A tolerance of 0: the tint replaces the picture's colour entirely and is not blended with
    // it.
    EXPECT_TRUE(guitest::near(inside, QColor(Qt::red), 0)) << inside.name().toStdString();
    EXPECT_EQ(tinted.pixelColor(1, 1).alpha(), 0) << "the tint keeps the picture's shape";

    // A caller can lay out a missing picture like any other, as it still takes up its box.
    const QImage missing = SvgGenImage(QStringLiteral("assets/none.svg")).svg(10, 10).toImage();
    EXPECT_EQ(missing.size(), QSize(10, 10));
    EXPECT_EQ(missing.pixelColor(5, 5).alpha(), 0);
}

TEST(AssetsTest, TheAppIconIsA128PixelBitmap) {
    const QImage icon = AssetGenImage(QStringLiteral("assets/app_icon128.png")).image();
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_TRUE(AssetGenImage(QStringLiteral("assets/none.png")).image().isNull());
}

}  // namespace
