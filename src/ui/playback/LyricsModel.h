#pragma once

#include "library/LyricLine.h"

#include <QObject>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The rows of LyricsView and which one is being sung. The text is parsed when it changes,
// not at every position update, so rows keep their identity while the track plays.
class LyricsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lrc READ lrc WRITE setLrc NOTIFY linesChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(QStringList texts READ texts NOTIFY linesChanged)
    // Each line's time in the music, in the rows' order.
    Q_PROPERTY(QList<double> starts READ starts NOTIFY linesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY linesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    using QObject::QObject;

    QString lrc() const { return m_lrc; }
    void setLrc(const QString& lrc);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);

    const QList<LyricLine>& lines() const { return m_lines; }
    QStringList texts() const;
    QList<double> starts() const;
    bool isEmpty() const { return m_lines.isEmpty(); }
    // Row of the current line; -1 before the first.
    int currentIndex() const { return m_currentIndex; }

signals:
    void linesChanged();
    void currentTimeChanged();
    void currentIndexChanged();

private:
    void updateCurrentIndex();

    QString m_lrc;
    QList<LyricLine> m_lines;
    double m_currentTime = 0;
    int m_currentIndex = -1;
};

} // namespace karvel
