#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// Bar geometry of the waveform, apart from painting so it can be checked without a window.
struct WaveformBar {
    QRectF rect;
    bool isPlayed = false;
};
QList<WaveformBar> waveformBars(const QList<float>& peaks, double progress, QSizeF size);

// One bar per peak, coloured up to the played fraction. A display only: takes no input.
class WaveformView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<float> peaks READ peaks WRITE setPeaks NOTIFY peaksChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor playedColor MEMBER m_playedColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorsChanged)

public:
    explicit WaveformView(QQuickItem* parent = nullptr);

    const QList<float>& peaks() const { return m_peaks; }
    void setPeaks(const QList<float>& peaks);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    // How many bars count as played at the current progress (the view repaints only when it changes).
    int playedCount() const;

    void paint(QPainter* painter) override;

signals:
    void peaksChanged();
    void progressChanged();
    void colorsChanged();

private:
    QList<float> m_peaks;
    double m_progress = 0;
    QColor m_playedColor;
    QColor m_color;
};

} // namespace karvel
