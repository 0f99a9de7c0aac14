#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The import's file-dialog filters and start folder (import/ImportFileTypes.h), for the dialog.
class ImportFileTypes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QStringList nameFilters(bool video);
    Q_INVOKABLE static QUrl startFolder(bool video);
};

} // namespace karvel
