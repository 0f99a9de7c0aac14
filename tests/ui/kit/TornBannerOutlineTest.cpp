/*
 * Pins down tornBannerOutline, which gives 24 points for a rectangle: the first 12 along a jagged
 * top edge from left to right, the rest along the bottom edge back. tornBannerPolygon closes that
 * outline. Cases fix exact corners for a 100 by 50 rectangle and check that the outline scales
 * from the unit square. A zero-size rectangle must collapse every point onto its origin.
 */
#include "ui/kit/TornBannerOutline.h"

#include <gtest/gtest.h>

using namespace karvel;

namespace {

// Both coordinates are compared within 1e-9, since the corners come from floating-point scaling.
void expectNear(const QPointF& actual, const QPointF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

} // namespace

TEST(TornBannerOutline, HundredByFiftyAtTheOrigin)
{
    const QList<QPointF> outline = tornBannerOutline(QRectF(0, 0, 100, 50));
    ASSERT_EQ(outline.size(), 24);
    expectNear(outline.at(0), {0, 11}, "starts at the top left");
    expectNear(outline.at(11), {100, 4}, "top edge ends at the right");
    expectNear(outline.at(12), {100, 43}, "bottom edge starts at the right");
    expectNear(outline.at(23), {0, 48}, "bottom edge ends at the left");
}

TEST(TornBannerOutline, TopEdgeRunsLeftToRightAndBottomEdgeBack)
{
    const QList<QPointF> outline = tornBannerOutline(QRectF(0, 0, 100, 50));
    ASSERT_EQ(outline.size(), 24);
    for (int index = 1; index < 12; ++index)
        EXPECT_GT(outline.at(index).x(), outline.at(index - 1).x()) << index;
    for (int index = 13; index < 24; ++index)
        EXPECT_LT(outline.at(index).x(), outline.at(index - 1).x()) << index;
    // Every bottom corner lies below every top corner, so the strip never crosses itself.
    for (int top = 0; top < 12; ++top) {
        for (int bottom = 12; bottom < 24; ++bottom)
            EXPECT_LT(outline.at(top).y(), outline.at(bottom).y());
    }
}

TEST(TornBannerOutline, FollowsTheRectangleOriginAndSize)
{
    const QRectF rect(-24, 10, 200, 120);
    // The unit-square outline gives each corner as fractions of width and height. The larger
    // rectangle must be those fractions scaled and shifted by its origin, so a fraction of (0.5,
    // 0.1) maps to (-24 + 100, 10 + 12) = (76, 22).
    const QList<QPointF> unit = tornBannerOutline(QRectF(0, 0, 1, 1));
    const QList<QPointF> outline = tornBannerOutline(rect);
    ASSERT_EQ(outline.size(), unit.size());
    for (qsizetype index = 0; index < unit.size(); ++index) {
        expectNear(outline.at(index),
                   {rect.x() + unit.at(index).x() * rect.width(), rect.y() + unit.at(index).y() * rect.height()},
                   "mapped corner");
    }
    // Two calls on the same rectangle compare equal, so the outline has no randomness between
    // calls.
    EXPECT_EQ(tornBannerOutline(rect), outline) << "the same rectangle always gives the same outline";
}

TEST(TornBannerOutline, PolygonIsClosedBackToTheFirstCorner)
{
    const QPolygonF polygon = tornBannerPolygon(QRectF(0, 0, 100, 50));
    // 25 points: the 24 corners plus the first one repeated at the end.
    ASSERT_EQ(polygon.size(), 25);
    EXPECT_TRUE(polygon.isClosed());
    expectNear(polygon.last(), {0, 11}, "closes at the start");
}

TEST(TornBannerOutline, EmptyRectangleCollapsesToItsOrigin)
{
    // With zero width and height every fraction scales to zero, so every corner sits on (5, 7).
    for (const QPointF& corner : tornBannerOutline(QRectF(5, 7, 0, 0)))
        expectNear(corner, {5, 7}, "corner");
}
