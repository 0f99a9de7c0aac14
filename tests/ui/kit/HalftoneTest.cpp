/*
 * Checks halftoneDotPositions and halftoneGridLines, which place dots at multiples of the spacing
 * from the top-left corner, and HalftonePainter, which draws them. The grid tests cover empty
 * areas, dots on the far edge, unusable spacings and rounding over long rows. The painter tests
 * compare pixels with the grid, compare cached-tile drawing with paintHalftoneDots drawing every
 * dot, and check that a new colour replaces a cached tile.
 */
#include "ui/kit/HalftoneGrid.h"
#include "ui/kit/HalftonePainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

using namespace karvel;

TEST(HalftoneGrid, DotPositions)
{
    // Columns are multiples of the spacing strictly below the width. A width of 13 at 6 gives 0, 6
    // and 12, while 12 at 6 drops 12. A nonzero area smaller than a cell keeps the dot at 0.
    const struct {
        const char* name;
        QSizeF area;
        qreal spacing;
        QList<qreal> columns;
        QList<qreal> rows;
    } cases[] = {
        {"zero width draws nothing", {0, 100}, 6, {}, {}},
        {"zero height draws nothing", {100, 0}, 6, {}, {}},
        {"13 x 13 at 6", {13, 13}, 6, {0, 6, 12}, {0, 6, 12}},
        {"a dot exactly on the far edge is left out", {12, 12}, 6, {0, 6}, {0, 6}},
        {"smaller than one cell still has the corner dot", {0.5, 0.5}, 6, {0}, {0}},
        {"fractional spacing", {1, 1}, 0.4, {0, 0.4, 0.8}, {0, 0.4, 0.8}},
        {"wide and short", {20, 5}, 6, {0, 6, 12, 18}, {0}},
    };
    for (const auto& c : cases) {
        QList<QPointF> expected;
        // Expected dots run row by row with x varying fastest, so the order of the result is
        // checked as well.
        for (qreal y : c.rows) {
            for (qreal x : c.columns)
                expected.append({x, y});
        }
        const QList<QPointF> dots = halftoneDotPositions(c.area, c.spacing);
        ASSERT_EQ(dots.size(), expected.size()) << c.name;
        for (qsizetype index = 0; index < dots.size(); ++index) {
            // The tolerance covers fractional products such as 2 times 0.4.
            EXPECT_NEAR(dots.at(index).x(), expected.at(index).x(), 1e-12) << c.name;
            EXPECT_NEAR(dots.at(index).y(), expected.at(index).y(), 1e-12) << c.name;
        }
    }
}

TEST(HalftoneGrid, SpacingThatIsNotPositiveGivesNoDotsInsteadOfAnEndlessGrid)
{
    // None of these spacings gives a usable step, and each must yield an empty list rather than an
    // endless or meaningless grid.
    for (qreal spacing : {0.0, -6.0, std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::infinity()})
        EXPECT_TRUE(halftoneDotPositions({100, 100}, spacing).isEmpty()) << spacing;
}

TEST(HalftoneGrid, LongRowsDoNotDrift)
{
    const QList<qreal> lines = halftoneGridLines(10000, 0.1);
    ASSERT_EQ(lines.size(), 100000);
    // EXPECT_DOUBLE_EQ allows only four ulps of difference from 99999 * 0.1, so the last line must
    // not carry rounding built up along the row.
    EXPECT_DOUBLE_EQ(lines.last(), 99999 * 0.1);
}

namespace {

QImage transparentImage(int width, int height)
{
    // Premultiplied ARGB filled with transparent, so any painted pixel shows a nonzero alpha.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(HalftonePainter, DotsOnlyAtGridPointsOnATransparentCanvas)
{
    QImage image = transparentImage(13, 13);
    {
        // The painter is scoped so drawing is finished before the pixels are read.
        QPainter painter(&image);
        HalftonePainter().paint(painter, image.size(), 6, QColor(20, 20, 20));
    }
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            // At spacing 6 on 13 pixels, dots lie at 0, 6 and 12 on each axis, and every other
            // pixel must stay fully transparent.
            const bool onGrid = x % 6 == 0 && y % 6 == 0;
            const int alpha = qAlpha(image.pixel(x, y));
            if (onGrid)
                EXPECT_GT(alpha, 0) << x << "," << y;
            else
                EXPECT_EQ(alpha, 0) << x << "," << y;
        }
    }
}

TEST(HalftonePainter, TiledDrawingMatchesDrawingEveryDot)
{
    // The cases vary spacing, device scale and odd device sizes. The area is the device size
    // divided by the scale, so a 1001-pixel width at scale 2 covers 500.5 units.
    const struct {
        qreal spacing;
        qreal scale;
        QSize deviceSize;
    } cases[] = {
        {6, 1, {1000, 800}},
        {6, 2, {1001, 799}},
        {7, 1, {300, 257}},
        {6.5, 1, {200, 200}},  // off the pixel grid: drawn dot by dot
        {0.75, 2, {60, 60}},   // dots wider than their cells
    };
    for (const auto& c : cases) {
        const QSizeF area(c.deviceSize.width() / c.scale, c.deviceSize.height() / c.scale);
        QImage tiled = transparentImage(c.deviceSize.width(), c.deviceSize.height());
        // Both images start from the same blank pixels.
        QImage direct = tiled;
        HalftonePainter halftone;
        {
            QPainter painter(&tiled);
            painter.scale(c.scale, c.scale);
            halftone.paint(painter, area, c.spacing, QColor(20, 20, 20));
        }
        {
            QPainter painter(&direct);
            painter.scale(c.scale, c.scale);
            paintHalftoneDots(painter, area, c.spacing, QColor(20, 20, 20));
        }
        // Whole-image equality requires the two paths to match pixel for pixel.
        EXPECT_EQ(tiled, direct) << "spacing " << c.spacing << " scale " << c.scale;
    }
}

TEST(HalftonePainter, RepaintsWithANewColourAfterCachingATile)
{
    // One painter draws black and then red at the same size and spacing, so the second call may
    // find a cached tile.
    HalftonePainter halftone;
    QImage first = transparentImage(24, 24);
    QImage second = first;
    {
        QPainter painter(&first);
        halftone.paint(painter, first.size(), 6, Qt::black);
    }
    {
        QPainter painter(&second);
        halftone.paint(painter, second.size(), 6, Qt::red);
    }
    // In premultiplied form a pure red dot has red equal to alpha, while the black image has zero
    // red.
    EXPECT_EQ(qRed(second.pixel(0, 0)), qAlpha(second.pixel(0, 0)));
    EXPECT_GT(qRed(second.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(first.pixel(0, 0)), 0);
}
