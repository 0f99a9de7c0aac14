#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The faint dot texture behind the screens. The item's own `opacity` is the opacity
// applied to the dots (the canvas is otherwise transparent). It accepts no mouse, touch or
// hover input, so whatever lies behind or in front of it behaves as if it were absent.
// One small tile is painted and laid out as many times as the item needs: painting a
// window-sized canvas instead cost the first frame tens of milliseconds.
class HalftoneBackground : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor dotColor READ dotColor WRITE setDotColor NOTIFY dotColorChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit HalftoneBackground(QQuickItem* parent = nullptr);

    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor& color);

    qreal spacing() const { return m_spacing; }
    // Values that are not positive are refused: the grid would never end.
    void setSpacing(qreal spacing);

signals:
    void dotColorChanged();
    void spacingChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QColor m_dotColor = Qt::black;
    qreal m_spacing = 6;
};

} // namespace karvel
