/*
 * Paints halftone dots by one of two routes. paintHalftoneDots draws each grid point as an
 * antialiased 1 x 1 circle, clipped to the area. HalftonePainter::paint takes that route unless
 * the world transform is an equal-axis scale plus a translation that puts every cell and the
 * area's origin on whole device pixels. In that case it stamps a cached tile of many cells across
 * the area in device coordinates. The tile and the four values it was built for live in the
 * object, so repeated paints with the same spacing, scale and colour reuse one image.
 */
#include "ui/kit/HalftonePainter.h"

#include "ui/kit/HalftoneGrid.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace karvel {

namespace {

// Tiles of about this many device pixels a side keep the number of copies small
// without holding a large image.
constexpr qreal targetTileExtent = 128;

bool isWholeNumber(qreal value)
{
    // The 1e-6 tolerance lets a product such as spacing times scale, which should be whole, still
    // count as whole despite floating-point error.
    return std::abs(value - std::round(value)) < 1e-6;
}

void drawDots(QPainter& painter, const QList<qreal>& columns, const QList<qreal>& rows, const QColor& dotColor)
{
    // The circles are filled and have no outline, so each one covers exactly its 1 x 1 rect, and
    // both routes draw dots the same way.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    for (qreal y : rows) {
        for (qreal x : columns)
            painter.drawEllipse(QRectF(x, y, 1, 1));
    }
}

} // namespace

void paintHalftoneDots(QPainter& painter, const QSizeF& area, qreal spacing, const QColor& dotColor)
{
    painter.save();
    // IntersectClip keeps any clip the caller already set. A dot placed on the last grid line can
    // still reach past the area's edge.
    painter.setClipRect(QRectF(QPointF(0, 0), area), Qt::IntersectClip);
    drawDots(painter, halftoneGridLines(area.width(), spacing), halftoneGridLines(area.height(), spacing), dotColor);
    painter.restore();
}

void HalftonePainter::paint(QPainter& painter, const QSizeF& area, qreal spacing, const QColor& dotColor)
{
    // Rejects NaN, non-positive spacing and empty areas before deviceCell is used as a divisor
    // below.
    if (!(spacing > 0) || area.isEmpty())
        return;

    const QTransform world = painter.worldTransform();
    // m11 is taken as the device scale; the check below confirms that m22 matches it.
    const qreal scale = world.m11();
    const qreal deviceCell = spacing * scale;
    // A dot wider than its cell would spill over a tile's edge, so such grids are drawn dot by dot.
    const bool onWholePixels = spacing >= 1 && world.type() <= QTransform::TxScale && qFuzzyCompare(world.m11(), world.m22())
        && isWholeNumber(deviceCell) && deviceCell >= 1 && isWholeNumber(world.dx()) && isWholeNumber(world.dy());
    if (!onWholePixels) {
        paintHalftoneDots(painter, area, spacing, dotColor);
        return;
    }

    // Example: spacing 4 at scale 2 gives deviceCell 8 and 128 / 8 = 16 cells, which makes a
    // 128-pixel tile. A cell wider than 128 pixels still gets a tile of one.
    const int cellsPerSide = qMax(1, int(targetTileExtent / deviceCell));
    const QImage& stamp = tile(cellsPerSide, spacing, scale, dotColor);
    // Only the translation and scale apply here, which is enough because the transform was checked
    // to be at most a scale.
    const QRectF deviceArea(world.dx(), world.dy(), area.width() * scale, area.height() * scale);

    painter.save();
    // The identity transform places each stamp on exact device pixels, so the image is not
    // resampled.
    painter.setWorldTransform(QTransform());
    painter.setClipRect(deviceArea, Qt::IntersectClip);
    // Stamps repeat from the area's device origin, and the clip trims the last row and column.
    for (qreal y = 0; y < deviceArea.height(); y += stamp.height()) {
        for (qreal x = 0; x < deviceArea.width(); x += stamp.width())
            painter.drawImage(QPointF(deviceArea.x() + x, deviceArea.y() + y), stamp);
    }
    painter.restore();
}

const QImage& HalftonePainter::tile(int cellsPerSide, qreal spacing, qreal deviceScale, const QColor& dotColor)
{
    // The cache is used only when all four inputs match the ones the tile was built for.
    if (!m_tile.isNull() && m_tileCells == cellsPerSide && m_tileSpacing == spacing && m_tileScale == deviceScale
        && m_tileColor == dotColor)
        return m_tile;

    // The result is whole because deviceCell was checked to be whole. For example, 16 cells of 4
    // at scale 2 give 128.
    const int side = int(std::round(cellsPerSide * spacing * deviceScale));
    m_tile = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    m_tile.fill(Qt::transparent);
    QPainter tilePainter(&m_tile);
    // Drawing in logical units under this scale gives the dots the same shape the direct route
    // gets from the painter's transform.
    tilePainter.scale(deviceScale, deviceScale);
    QList<qreal> lines;
    for (int cell = 0; cell < cellsPerSide; ++cell)
        lines.append(cell * spacing);
    drawDots(tilePainter, lines, lines, dotColor);

    // The key is recorded only after the image is built.
    m_tileCells = cellsPerSide;
    m_tileSpacing = spacing;
    m_tileScale = deviceScale;
    m_tileColor = dotColor;
    return m_tile;
}

} // namespace karvel
