#include "ui/playback/MarkerTicks.h"

#include <QPainter>

#include <algorithm>

namespace karvel {

MarkerTicks::MarkerTicks(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    connect(this, &MarkerTicks::colorChanged, this, [this] { update(); });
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
    for (const double fraction : m_fractions)
        painter->fillRect(QRectF(std::clamp(fraction, 0.0, 1.0) * width() - 1, 0, 2, height()), m_color);
}

} // namespace karvel
