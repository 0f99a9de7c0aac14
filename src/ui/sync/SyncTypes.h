#pragma once

#include "sync/CloudSyncEngine.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace karvel {

// The sync engine as a QML type, so the settings screen declares `property CloudSyncEngine
// engine` and qmllint checks every use. The application makes it.
struct CloudSyncEngineQmlType {
    Q_GADGET
    QML_FOREIGN(karvel::CloudSyncEngine)
    QML_NAMED_ELEMENT(CloudSyncEngine)
    QML_UNCREATABLE("The sync engine is made by the application")
};

} // namespace karvel
