/*
 * Lays out one centred bar per peak across the item's width and paints the played bars in their
 * own colour. waveformBars is the pure geometry that paint uses. setProgress repaints only when
 * the number of played bars changes, which playedCount computes with the same rule as the
 * geometry.
 */
#include "playback/ui/WaveformView.h"

#include <QPainter>

#include <algorithm>

namespace karvel {

namespace {

bool isPlayedBar(int index, int count, double progress)
{
    // Bar i is played once progress reaches i / (count - 1). With 5 bars the thresholds are 0,
    // 0.25, 0.5, 0.75 and 1. The max guards a single bar against division by zero.
    return progress >= double(index) / double(std::max(count - 1, 1));
}

} // namespace

QList<WaveformBar> waveformBars(const QList<float>& peaks, double progress, QSizeF size)
{
    QList<WaveformBar> bars;
    const int count = int(peaks.size());
    if (count == 0)
        return bars;
    const double slot = size.width() / count;
    // Leaves a 1-pixel gap in each slot, and never makes a bar narrower than 1.
    const double width = std::max(slot - 1, 1.0);
    for (int i = 0; i < count; ++i) {
        // Peaks scale the height, with at least 2 pixels so that silence still shows. A height of
        // 40 and a peak of 0.5 give a 20-pixel bar at y 10.
        const double height = std::max(size.height() * double(peaks[i]), 2.0);
        const double x = i * slot + (slot - width) / 2;
        const double y = (size.height() - height) / 2;
        bars.append({QRectF(x, y, width, height), isPlayedBar(i, count, progress)});
    }
    return bars;
}

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Colour changes need a full repaint.
    connect(this, &WaveformView::colorsChanged, this, [this] { update(); });
}

void WaveformView::setPeaks(const QList<float>& peaks)
{
    if (peaks == m_peaks)
        return;
    m_peaks = peaks;
    emit peaksChanged();
    update();
}

void WaveformView::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    const int before = playedCount();
    m_progress = progress;
    emit progressChanged();
    // Most position updates move no bar from one colour to the other.
    if (playedCount() != before)
        update();
}

int WaveformView::playedCount() const
{
    const int count = int(m_peaks.size());
    int played = 0;
    for (int i = 0; i < count; ++i)
        played += isPlayedBar(i, count, m_progress) ? 1 : 0;
    return played;
}

void WaveformView::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    for (const WaveformBar& bar : waveformBars(m_peaks, m_progress, size()))
        painter->fillRect(bar.rect, bar.isPlayed ? m_playedColor : m_color);
}

} // namespace karvel
