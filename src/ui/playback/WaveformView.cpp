/*
 * Draws the waveform item from plain data. Free helpers turn peaks, progress, loop fractions and
 * beat positions into rectangles and grid lines, and paint layers them: saved loop bands, the
 * current loop band, the bars coloured played or unplayed, beat and bar lines with bar numbers,
 * then markers. Positions are fractions of the width. Each setter ignores an unchanged value,
 * emits its signal and schedules a repaint; setProgress repaints only when the number of played
 * bars changes.
 */
#include "ui/playback/WaveformView.h"

#include <QPainter>

#include <algorithm>

namespace karvel {

namespace {

bool isPlayedBar(int index, int count, double progress)
{
    // Bar i counts as played once progress reaches i/(count-1): with 5 bars and progress 0.5, bars
    // 0, 1 and 2 are played. The max keeps a single bar from dividing by zero; it is played from
    // 0.
    return progress >= double(index) / double(std::max(count - 1, 1));
}

} // namespace

QList<WaveformBar> waveformBars(const QList<float>& peaks, double progress, QSizeF size)
{
    QList<WaveformBar> bars;
    const int count = int(peaks.size());
    if (count == 0)
        return bars;
    // Each peak gets an equal slot, and its bar is a pixel narrower (at least one) and centred in
    // it: 100 peaks over 200 px give slots of 2, bars of 1, at i*2+0.5.
    const double slot = size.width() / count;
    const double width = std::max(slot - 1, 1.0);
    for (int i = 0; i < count; ++i) {
        // Height is the peak's share of the item's height, at least 2 px, centred vertically.
        const double height = std::max(size.height() * double(peaks[i]), 2.0);
        const double x = i * slot + (slot - width) / 2;
        const double y = (size.height() - height) / 2;
        bars.append({QRectF(x, y, width, height), isPlayedBar(i, count, progress)});
    }
    return bars;
}

std::optional<QRectF> waveformLoopBand(double loopStart, double loopEnd, QSizeF size)
{
    // A negative point or an end before the start means no band; points past 0..1 are clamped to
    // the edges.
    if (loopStart < 0 || loopEnd < 0 || loopEnd < loopStart)
        return std::nullopt;
    const double left = std::clamp(loopStart, 0.0, 1.0) * size.width();
    const double right = std::clamp(loopEnd, 0.0, 1.0) * size.width();
    // A passage narrower than a pixel still shows.
    return QRectF(left, 0, std::max(right - left, 1.0), size.height());
}

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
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
    // The count before the change is taken so the repaint can be skipped when no bar turns colour.
    const int before = playedCount();
    m_progress = progress;
    emit progressChanged();
    // Most position updates move no bar from one colour to the other.
    if (playedCount() != before)
        update();
}

void WaveformView::setLoopStart(double fraction)
{
    if (fraction == m_loopStart)
        return;
    m_loopStart = fraction;
    emit loopChanged();
    update();
}

void WaveformView::setLoopEnd(double fraction)
{
    if (fraction == m_loopEnd)
        return;
    m_loopEnd = fraction;
    emit loopChanged();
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

QList<WaveformGridLine> waveformGridLines(const QList<double>& beats, const QList<int>& barNumbers, double width)
{
    // In pixels: beat lines no closer than 4, bar labels no closer than 28.
    constexpr double closestBeats = 4;
    constexpr double closestLabels = 28;
    QList<WaveformGridLine> lines;
    // Needs two beats and a bar number for each beat; otherwise no grid.
    if (beats.size() < 2 || barNumbers.size() != beats.size() || width <= 0)
        return lines;
    // Average beat spacing in pixels: 9 beats from 0 to 1 over 32 px give 4, so every beat is
    // drawn; closer beats leave only bar lines (bar number above zero).
    const double spacing = (beats.last() - beats.first()) * width / double(beats.size() - 1);
    const bool everyBeat = spacing >= closestBeats;
    // Starting below zero lets the first line and the first label through.
    double lastLabel = -closestLabels;
    double lastLine = -closestBeats;
    for (qsizetype i = 0; i < beats.size(); ++i) {
        const bool isBar = barNumbers[i] > 0;
        const double x = beats[i] * width;
        // Lines off the item, and lines under 2 px after the last one drawn, are skipped.
        if ((!everyBeat && !isBar) || x < 0 || x > width || x - lastLine < closestBeats / 2)
            continue;
        lastLine = x;
        WaveformGridLine line{x, isBar, 0};
        // A bar line gets its number only 28 px after the last label; the others keep 0, which
        // draws no number.
        if (isBar && x - lastLabel >= closestLabels) {
            line.barNumber = barNumbers[i];
            lastLabel = x;
        }
        lines.append(line);
    }
    return lines;
}

void WaveformView::setBeats(const QList<double>& beats)
{
    if (beats == m_beats)
        return;
    m_beats = beats;
    emit gridChanged();
    update();
}

void WaveformView::setBarNumbers(const QList<int>& numbers)
{
    if (numbers == m_barNumbers)
        return;
    m_barNumbers = numbers;
    emit gridChanged();
    update();
}

void WaveformView::setSavedLoops(const QList<double>& fractions)
{
    if (fractions == m_savedLoops)
        return;
    m_savedLoops = fractions;
    emit practiceChanged();
    update();
}

void WaveformView::setMarkers(const QList<double>& fractions)
{
    if (fractions == m_markers)
        return;
    m_markers = fractions;
    emit practiceChanged();
    update();
}

void WaveformView::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    // Saved loops come as start, end pairs; an unpaired last value is ignored.
    for (qsizetype i = 0; i + 1 < m_savedLoops.size(); i += 2) {
        if (const std::optional<QRectF> band = waveformLoopBand(m_savedLoops[i], m_savedLoops[i + 1], size()))
            painter->fillRect(*band, m_savedLoopColor);
    }
    // The current loop is filled after the saved ones, over them.
    if (const std::optional<QRectF> band = waveformLoopBand(m_loopStart, m_loopEnd, size()))
        painter->fillRect(*band, m_loopColor);
    for (const WaveformBar& bar : waveformBars(m_peaks, m_progress, size()))
        painter->fillRect(bar.rect, bar.isPlayed ? m_playedColor : m_color);
    QFont labelFont = painter->font();
    labelFont.setPixelSize(9);
    painter->setFont(labelFont);
    for (const WaveformGridLine& line : waveformGridLines(m_beats, m_barNumbers, width())) {
        QColor color = m_gridColor;
        // Bar lines run the full height at 0.8 alpha; beat lines cover the lower 40% at 0.3.
        color.setAlphaF(line.isBar ? 0.8f : 0.3f);
        painter->fillRect(QRectF(line.x, line.isBar ? 0 : height() * 0.6, 1, line.isBar ? height() : height() * 0.4), color);
        if (line.barNumber > 0) {
            painter->setPen(m_gridColor);
            // The number sits 2 px right of its line, with its baseline 9 px from the top.
            painter->drawText(QPointF(line.x + 2, 9), QString::number(line.barNumber));
            painter->setPen(Qt::NoPen);
        }
    }
    // A flag at the foot tells a marker from a bar line.
    for (const double marker : m_markers) {
        // A 2 px line centred on the marker, plus a 7 by 5 flag at the foot running to the right.
        const double x = std::clamp(marker, 0.0, 1.0) * width();
        painter->fillRect(QRectF(x - 1, 0, 2, height()), m_markerColor);
        painter->fillRect(QRectF(x - 1, height() - 5, 7, 5), m_markerColor);
    }
}

} // namespace karvel
