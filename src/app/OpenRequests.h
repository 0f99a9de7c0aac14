#pragma once

#include <QObject>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

namespace karvel {

// Files the desktop asked KARVEL to open: given at start ("Open with KARVEL", `karvel FILE...`)
// or handed over later by a second process. The window takes them, imports them and plays the
// first. Main thread only.
class OpenRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static OpenRequests& instance();
    static OpenRequests* create(QQmlEngine*, QJSEngine*);

    // Local paths of the file arguments, made absolute against the folder the process started
    // in; options and URLs of other schemes are left out.
    static QStringList filesFromArguments(const QStringList& arguments, const QString& workingDirectory);

    // Even an empty request asks for the window to come forward.
    Q_INVOKABLE void add(const QStringList& files);
    Q_INVOKABLE QStringList takeFiles();

signals:
    void requested();

private:
    // Only the one instance: QML reaches it through create().
    OpenRequests() = default;

    QStringList m_files;
};

} // namespace karvel
