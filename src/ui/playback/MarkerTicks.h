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
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)

public:
    explicit MarkerTicks(QQuickItem* parent = nullptr);

    void setFractions(const QList<double>& fractions);
    void paint(QPainter* painter) override;

signals:
    void fractionsChanged();
    void colorChanged();

private:
    QList<double> m_fractions;
    QColor m_color;
};

} // namespace karvel
