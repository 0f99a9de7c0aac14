/*
 * Computes the halftone grid. halftoneGridLines gives the positions 0, spacing, 2 × spacing and so
 * on, each strictly below an extent, for one axis. halftoneDotPositions crosses the column and row
 * lists into dot corners, one row at a time.
 */
#include "ui/kit/HalftoneGrid.h"

#include <cmath>

namespace karvel {

QList<qreal> halftoneGridLines(qreal extent, qreal spacing)
{
    QList<qreal> lines;
    // The negated comparison also rejects a NaN spacing, and an infinite extent would never end
    // the loop, so both give no lines.
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(extent))
        return lines;
    // Multiplying instead of adding keeps long rows free of accumulated rounding.
    for (qsizetype index = 0;; ++index) {
        const qreal position = qreal(index) * spacing;
        // Example: extent 10 and spacing 4 give 0, 4 and 8, then stop, because 12 is not below 10.
        if (!(position < extent))
            break;
        lines.append(position);
    }
    return lines;
}

QList<QPointF> halftoneDotPositions(const QSizeF& area, qreal spacing)
{
    const QList<qreal> columns = halftoneGridLines(area.width(), spacing);
    const QList<qreal> rows = halftoneGridLines(area.height(), spacing);
    QList<QPointF> dots;
    dots.reserve(columns.size() * rows.size());
    for (qreal y : rows) {
        for (qreal x : columns)
            dots.append({x, y});
    }
    return dots;
}

} // namespace karvel
