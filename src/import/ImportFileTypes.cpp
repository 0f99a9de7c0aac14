#include "import/ImportFileTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace karvel::importFileTypes {

namespace {

bool isOfKind(const QMimeType& type, const QString& prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    // Some containers are filed under video with an audio alias (3GPP voice recordings).
    const QStringList aliases = type.aliases();
    return std::any_of(aliases.cbegin(), aliases.cend(), [&](const QString& alias) { return alias.startsWith(prefix); });
}

// "*.mp3" -> "*.[mM][pP]3": dialogs match patterns case-sensitively, and cameras and CD rippers
// write upper-case extensions.
QString anyCase(const QString& pattern)
{
    QString result;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

} // namespace

QStringList patterns(bool video)
{
    const QString prefix = video ? QStringLiteral("video/") : QStringLiteral("audio/");
    QSet<QString> seen;
    QStringList result;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!isOfKind(type, prefix))
            continue;
        for (const QString& glob : type.globPatterns()) {
            // Only plain extension globs: whole-name patterns would list unrelated files.
            if (!glob.startsWith(QStringLiteral("*.")) || glob.mid(2).contains(QLatin1Char('*')))
                continue;
            const QString lower = glob.toLower();
            if (seen.contains(lower))
                continue;
            seen.insert(lower);
            result.append(anyCase(lower));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

QStringList nameFilters(bool video)
{
    const QString label = video ? QStringLiteral("動画ファイル") : QStringLiteral("音声ファイル");
    return {label + QStringLiteral(" (") + patterns(video).join(QLatin1Char(' ')) + QLatin1Char(')'),
            QStringLiteral("すべてのファイル (*)")};
}

QUrl startFolder(bool video)
{
    const QString folder =
        QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::MusicLocation);
    // A dialog asked for a folder that does not exist opens on the working folder instead.
    return QUrl::fromLocalFile(QFileInfo(folder).isDir() ? folder : QDir::homePath());
}

} // namespace karvel::importFileTypes
