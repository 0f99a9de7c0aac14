/*
 * Draws the dot grid through the scene graph instead of painting per frame. updatePaintNode keeps
 * the current HalftoneNode while size, spacing, colour and device pixel ratio match what it was
 * built from, and otherwise builds a new one. A node paints a single image with HalftonePainter,
 * uploads it as one texture and covers the area with image nodes that all show it. Setters and
 * size changes only schedule an update; the rebuild happens in updatePaintNode.
 */
#include "ui/kit/HalftoneBackground.h"

#include "ui/kit/HalftonePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtMath>

#include <cmath>
#include <memory>

namespace karvel {

namespace {

// Tiles of about this many device pixels a side keep the number of nodes small.
constexpr qreal targetTileExtent = 128;

// The tiles of one size, colour and scale; owns the texture they share.
class HalftoneNode : public QSGNode {
public:
    bool isFor(const QSizeF& area, qreal spacing, const QColor& color, qreal scale) const
    {
        return area == m_area && spacing == m_spacing && color == m_color && scale == m_scale;
    }

    void build(QQuickWindow& window, const QSizeF& area, qreal spacing, const QColor& color, qreal scale)
    {
        m_area = area;
        m_spacing = spacing;
        m_color = color;
        m_scale = scale;
        // A grid on whole device pixels repeats every cell, so one tile of whole cells serves
        // the whole area; any other grid is painted once over the whole area.
        const qreal deviceCell = spacing * scale;
        // Spacing 6 at ratio 2 gives 12 device pixels, which repeats; at ratio 1.25 it gives 7.5,
        // which does not.
        const bool repeats = std::abs(deviceCell - std::round(deviceCell)) < 1e-6 && deviceCell >= 1;
        // With 12 device pixels, 128 / 12 gives 10 cells, a tile of 60 logical and 120 device
        // pixels. qMax keeps at least one cell when a cell exceeds 128, as int(128 / 200) is 0.
        const QSizeF tile = repeats ? QSizeF(1, 1) * spacing * qMax(1, int(targetTileExtent / deviceCell)) : area;

        // Rounded up so a partial device pixel still gets a row or column.
        QImage image(qCeil(tile.width() * scale), qCeil(tile.height() * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.scale(scale, scale);
            HalftonePainter().paint(painter, tile, spacing, color);
        }
        // The node owns the texture; the image nodes only point at it, so it must live as long as
        // they do.
        m_texture.reset(window.createTextureFromImage(image));

        for (qreal y = 0; y < area.height(); y += tile.height()) {
            for (qreal x = 0; x < area.width(); x += tile.width()) {
                // Edge tiles are cut, not scaled: a width of 130 with 60-wide tiles gives 0, 60
                // and 120, the last 10 wide, and its source rect takes the same top-left part of
                // the image.
                const QSizeF part(qMin(tile.width(), area.width() - x), qMin(tile.height(), area.height() - y));
                QSGImageNode* node = window.createImageNode();
                node->setTexture(m_texture.get());
                node->setRect(QRectF(QPointF(x, y), part));
                node->setSourceRect(QRectF(QPointF(0, 0), part * scale));
                // Nearest filtering keeps the one-to-one device pixel mapping sharp.
                node->setFiltering(QSGTexture::Nearest);
                appendChildNode(node);
            }
        }
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
    QSizeF m_area;
    qreal m_spacing = 0;
    QColor m_color;
    qreal m_scale = 0;
};

} // namespace

HalftoneBackground::HalftoneBackground(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag updatePaintNode is never called.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAcceptHoverEvents(false);
}

void HalftoneBackground::setDotColor(const QColor& color)
{
    if (m_dotColor == color)
        return;
    m_dotColor = color;
    emit dotColorChanged();
    update();
}

void HalftoneBackground::setSpacing(qreal spacing)
{
    // The negated comparison also refuses NaN.
    if (!(spacing > 0) || !std::isfinite(spacing) || m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    update();
}

void HalftoneBackground::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the node, since its tiles are placed in item coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* HalftoneBackground::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<HalftoneNode*>(oldNode);
    const QSizeF area = size();
    // An empty item or one without a window draws nothing; the next update with a size builds
    // afresh.
    if (area.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    // The ratio is part of what a node is built for, so a new ratio on the next update gives a new
    // node.
    const qreal scale = window()->effectiveDevicePixelRatio();
    if (node && node->isFor(area, m_spacing, m_dotColor, scale))
        return node;
    // The tiles are rebuilt from scratch rather than adjusted.
    delete node;
    node = new HalftoneNode;
    node->build(*window(), area, m_spacing, m_dotColor, scale);
    return node;
}

} // namespace karvel
