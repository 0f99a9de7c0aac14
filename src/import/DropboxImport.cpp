/*
 * Imports a Dropbox file as a library track by downloading it to a temporary file, then adding it
 * under its name; the download is removed if the library refuses it.
 */
#include "import/DropboxImport.h"

#include "library/Library.h"
#include "shared/Error.h"

#include <QFile>

namespace karvel {

QString titleFromDropboxName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 keeps the name whole: ".m4a" stays ".m4a", while "Take 1.m4a" (dot at 6)
    // gives "Take 1".
    return dot <= 0 ? name : name.left(dot);
}

QCoro::Task<QUuid> importDropboxFile(DropboxClient& client, Library& library, QString path, QString name,
                                     DropboxClient::Progress progress)
{
    const QString downloaded = co_await client.download(path, progress);
    try {
        library.addAudio(downloaded, titleFromDropboxName(name), std::nullopt);
    } catch (const Error&) {
        QFile::remove(downloaded);
        throw;
    }
    co_return library.tracks().last().id;
}

} // namespace karvel
