#pragma once

#include "ui/kit/TornBannerOutline.h"

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// Lets the TornBanner shape take its outline from tornBannerPolygon.
class TornBannerGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QPolygonF outline(const QRectF& rect) const { return tornBannerPolygon(rect); }
};

} // namespace karvel
