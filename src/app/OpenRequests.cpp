/*
 * Gathers the open requests of the desktop: arguments become absolute local paths or sign-in
 * redirects (schemes starting "db-"), and add() hands redirects to SignInRedirects and queues
 * everything else until the window calls takeFiles().
 */
#include "app/OpenRequests.h"

#include "import/SignInRedirects.h"

#include <QDir>
#include <QJSEngine>
#include <QUrl>

namespace karvel {

namespace {

bool isSignInRedirect(const QUrl& url)
{
    return url.scheme().startsWith(QStringLiteral("db-"), Qt::CaseInsensitive);
}

} // namespace

OpenRequests& OpenRequests::instance()
{
    static OpenRequests requests;
    return requests;
}

OpenRequests* OpenRequests::create(QQmlEngine*, QJSEngine*)
{
    // QML must never delete the static instance it is given.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QStringList OpenRequests::requestsFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList files;
    for (const QString& argument : arguments) {
        // Options are left out.
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        if (url.isLocalFile())
            files.append(url.toLocalFile());
        else if (isSignInRedirect(url))
            files.append(argument);
        else if (!argument.contains(QStringLiteral("://"))) // a path, even one with a colon in its name
            files.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return files;
}

void OpenRequests::add(const QStringList& requests)
{
    for (const QString& request : requests) {
        if (const QUrl url(request); isSignInRedirect(url))
            SignInRedirects::instance().deliver(url);
        else
            m_files.append(request);
    }
    // Emitted after every add, even one with no requests.
    emit requested();
}

QStringList OpenRequests::takeFiles()
{
    // Empties the queue, so each file is handed over once.
    return std::exchange(m_files, {});
}

} // namespace karvel
