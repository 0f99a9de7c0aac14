#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

class QPainter;

namespace karvel {

// Draws one 1 x 1 circle per halftone grid point, clipped to the area.
void paintHalftoneDots(QPainter& painter, const QSizeF& area, qreal spacing, const QColor& dotColor);

// Gives the same pixels as paintHalftoneDots, but when the grid lands on whole device
// pixels it stamps a cached tile of many cells instead of drawing every circle, so a
// full window costs about a hundred image copies instead of tens of thousands of circles.
class HalftonePainter {
public:
    void paint(QPainter& painter, const QSizeF& area, qreal spacing, const QColor& dotColor);

private:
    const QImage& tile(int cellsPerSide, qreal spacing, qreal deviceScale, const QColor& dotColor);

    QImage m_tile;
    int m_tileCells = 0;
    qreal m_tileSpacing = 0;
    qreal m_tileScale = 0;
    QColor m_tileColor;
};

} // namespace karvel
