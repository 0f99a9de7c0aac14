#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace karvel {

// Top-left corners of the 1 x 1 halftone dots covering `area`: a square grid starting at
// (0, 0), rows and columns `spacing` apart, every corner strictly inside the area.
// A spacing that is not a positive number yields no dots instead of an endless grid.
QList<QPointF> halftoneDotPositions(const QSizeF& area, qreal spacing);

// The same grid as halftoneDotPositions, one coordinate axis at a time.
QList<qreal> halftoneGridLines(qreal extent, qreal spacing);

} // namespace karvel
