#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// A short tick at each marker, laid along the progress slider; one item however many there are.
class MarkerTicks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Fractions of the width.
    Q_PROPERTY(QList<double> fractions MEMBER m_fractions WRITE setFractions NOTIFY fractionsChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY appearanceChanged)
    // Drawn from the right: the slider of a song playing reversed runs from the music's end.
    Q_PROPERTY(bool isMirrored MEMBER m_isMirrored NOTIFY appearanceChanged)

public:
    explicit MarkerTicks(QQuickItem* parent = nullptr);

    void setFractions(const QList<double>& fractions);
    void paint(QPainter* painter) override;

signals:
    void fractionsChanged();
    void appearanceChanged();

private:
    QList<double> m_fractions;
    QColor m_color;
    bool m_isMirrored = false;
};

} // namespace karvel
