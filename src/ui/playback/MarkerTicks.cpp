/*
 * Paints all marker ticks in one item. Any change to the fractions, colour or mirroring requests a
 * repaint, and paint draws one full-height bar per fraction.
 */
#include "ui/playback/MarkerTicks.h"

#include <QPainter>

#include <algorithm>

namespace karvel {

MarkerTicks::MarkerTicks(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(this, &MarkerTicks::appearanceChanged, this, [this] { update(); });
}

void MarkerTicks::setFractions(const QList<double>& fractions)
{
    if (fractions == m_fractions)
        return;
    m_fractions = fractions;
    emit fractionsChanged();
    update();
}

void MarkerTicks::paint(QPainter* painter)
{
    for (const double fraction : m_fractions) {
        const double along = std::clamp(m_isMirrored ? 1 - fraction : fraction, 0.0, 1.0);
        // A bar 2 px wide, centred on the marker's position along the width.
        painter->fillRect(QRectF(along * width() - 1, 0, 2, height()), m_color);
    }
}

} // namespace karvel
