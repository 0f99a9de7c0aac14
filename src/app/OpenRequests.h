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
    // in, and sign-in redirects ("db-…://…"); options and other URLs are left out.
    static QStringList requestsFromArguments(const QStringList& arguments, const QString& workingDirectory);

    // Files are kept for the window; redirects go to the sign-in waiting for them. Even an
    // empty request asks for the window to come forward.
    Q_INVOKABLE void add(const QStringList& requests);
    Q_INVOKABLE QStringList takeFiles();

signals:
    void requested();

private:
    // Only the one instance: QML reaches it through create().
    OpenRequests() = default;

    QStringList m_files;
};

} // namespace karvel
