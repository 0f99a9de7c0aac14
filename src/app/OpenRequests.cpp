#include "app/OpenRequests.h"

#include <QDir>
#include <QJSEngine>
#include <QUrl>

namespace karvel {

OpenRequests& OpenRequests::instance()
{
    static OpenRequests requests;
    return requests;
}

OpenRequests* OpenRequests::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QStringList OpenRequests::filesFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        if (url.isLocalFile())
            files.append(url.toLocalFile());
        else if (!argument.contains(QStringLiteral("://"))) // a path, even one with a colon in its name
            files.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return files;
}

void OpenRequests::add(const QStringList& files)
{
    m_files += files;
    emit requested();
}

QStringList OpenRequests::takeFiles()
{
    return std::exchange(m_files, {});
}

} // namespace karvel
