#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

// Bar geometry of the waveform, apart from painting so it can be checked without a window.
struct WaveformBar {
    QRectF rect;
    bool isPlayed = false;
};
QList<WaveformBar> waveformBars(const QList<float>& peaks, double progress, QSizeF size);
// The band behind the bars marking the loop's passage (fractions 0 ... 1); none without a loop.
std::optional<QRectF> waveformLoopBand(double loopStart, double loopEnd, QSizeF size);

// The beat grid over the waveform: a line per beat while beats stand at least a few pixels apart
// (otherwise a line per bar), and the numbers of the bars where there is room for them.
struct WaveformGridLine {
    double x = 0;
    bool isBar = false;
    int barNumber = 0; // 0: no label at this line
};
QList<WaveformGridLine> waveformGridLines(const QList<double>& beats, const QList<int>& barNumbers, double width);

// One bar per peak, coloured up to the played fraction, over the band of the A-B loop and those of
// the saved loops, with a line at each marker. The screen lays its own pointer handling over it.
class WaveformView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<float> peaks READ peaks WRITE setPeaks NOTIFY peaksChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor playedColor MEMBER m_playedColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorsChanged)
    Q_PROPERTY(QColor loopColor MEMBER m_loopColor NOTIFY colorsChanged)
    // Fractions of the width; −1 when there is no loop.
    Q_PROPERTY(double loopStart READ loopStart WRITE setLoopStart NOTIFY loopChanged)
    Q_PROPERTY(double loopEnd READ loopEnd WRITE setLoopEnd NOTIFY loopChanged)
    // Beats as fractions of the width, and for each the bar it starts (0: none).
    Q_PROPERTY(QList<double> beats MEMBER m_beats WRITE setBeats NOTIFY gridChanged)
    Q_PROPERTY(QList<int> barNumbers MEMBER m_barNumbers WRITE setBarNumbers NOTIFY gridChanged)
    Q_PROPERTY(QColor gridColor MEMBER m_gridColor NOTIFY colorsChanged)
    // Start and end of each saved loop in turn, and each marker, as fractions of the width.
    Q_PROPERTY(QList<double> savedLoops MEMBER m_savedLoops WRITE setSavedLoops NOTIFY practiceChanged)
    Q_PROPERTY(QList<double> markers MEMBER m_markers WRITE setMarkers NOTIFY practiceChanged)
    Q_PROPERTY(QColor savedLoopColor MEMBER m_savedLoopColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor markerColor MEMBER m_markerColor NOTIFY colorsChanged)

public:
    explicit WaveformView(QQuickItem* parent = nullptr);

    const QList<float>& peaks() const { return m_peaks; }
    void setPeaks(const QList<float>& peaks);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    double loopStart() const { return m_loopStart; }
    void setLoopStart(double fraction);
    double loopEnd() const { return m_loopEnd; }
    void setLoopEnd(double fraction);
    void setBeats(const QList<double>& beats);
    void setBarNumbers(const QList<int>& numbers);
    void setSavedLoops(const QList<double>& fractions);
    void setMarkers(const QList<double>& fractions);
    // How many bars count as played at the current progress (the view repaints only when it changes).
    int playedCount() const;

    void paint(QPainter* painter) override;

signals:
    void peaksChanged();
    void progressChanged();
    void colorsChanged();
    void loopChanged();
    void gridChanged();
    void practiceChanged();

private:
    QList<float> m_peaks;
    double m_progress = 0;
    QColor m_playedColor;
    QColor m_color;
    QColor m_loopColor;
    double m_loopStart = -1;
    double m_loopEnd = -1;
    QList<double> m_beats;
    QList<int> m_barNumbers;
    QColor m_gridColor;
    QList<double> m_savedLoops;
    QList<double> m_markers;
    QColor m_savedLoopColor;
    QColor m_markerColor;
};

} // namespace karvel
