/*
 * Scales a fixed unit outline into any rectangle and closes it into a polygon. tornBannerPolygon
 * is built on tornBannerOutline, so both give the same corners in the same order.
 */
#include "ui/kit/TornBannerOutline.h"

#include <array>

namespace karvel {

namespace {

// Corners are given as fractions of the rectangle's width and height, from 0 to 1 on each axis.
// Their order is the order in which they are joined.
constexpr std::array<QPointF, 24> unitOutline{{
    {0.00, 0.22}, {0.09, 0.10}, {0.18, 0.24}, {0.27, 0.08}, {0.36, 0.20}, {0.45, 0.06},
    {0.55, 0.20}, {0.64, 0.08}, {0.73, 0.24}, {0.82, 0.10}, {0.91, 0.22}, {1.00, 0.08},
    {1.00, 0.86}, {0.91, 0.98}, {0.82, 0.82}, {0.73, 1.00}, {0.64, 0.84}, {0.55, 0.98},
    {0.45, 0.82}, {0.36, 1.00}, {0.27, 0.84}, {0.18, 0.98}, {0.09, 0.84}, {0.00, 0.96},
}};

} // namespace

QList<QPointF> tornBannerOutline(const QRectF& rect)
{
    QList<QPointF> outline;
    outline.reserve(qsizetype(unitOutline.size()));
    for (const QPointF& unit : unitOutline)
        outline.append({rect.x() + unit.x() * rect.width(), rect.y() + unit.y() * rect.height()});
    return outline;
}

QPolygonF tornBannerPolygon(const QRectF& rect)
{
    QPolygonF polygon(tornBannerOutline(rect));
    polygon.append(polygon.first());
    return polygon;
}

} // namespace karvel
