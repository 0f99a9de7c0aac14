#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace karvel {

// The 24 corners of the torn paper strip fitted to `rect`: the top edge left to right,
// then the bottom edge right to left. Straight lines join them and the outline closes
// back to the first corner. No randomness: a rectangle always gives the same outline.
QList<QPointF> tornBannerOutline(const QRectF& rect);

// The same outline as a closed polygon (first corner repeated at the end), ready for a
// stroked or filled path.
QPolygonF tornBannerPolygon(const QRectF& rect);

} // namespace karvel
