/*
 * A painted Qt Quick item that draws a dot pattern over its whole size, at the set spacing and dot
 * colour, with a transparent fill between the dots; it takes no mouse, touch or hover input.
 */
#include "HalftoneBackground.h"

#include <QPainter>

#include <cmath>

namespace karvel {

HalftoneBackground::HalftoneBackground(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAcceptHoverEvents(false);
    setFillColor(Qt::transparent);
    setAntialiasing(true);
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
    // The first test also turns NaN away; each accepted change repaints.
    if (!(spacing > 0) || !std::isfinite(spacing) || m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    update();
}

void HalftoneBackground::paint(QPainter* painter)
{
    m_painter.paint(*painter, size(), m_spacing, m_dotColor);
}

} // namespace karvel
