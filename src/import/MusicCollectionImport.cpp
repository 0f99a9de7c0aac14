/*
 * Builds the import item for a music collection song. The worker half checks the file and exports
 * its audio to a new temporary m4a file. The main-thread half adds that file to the library and
 * then removes it. Failures become MusicCollectionImportError carrying a message for the user.
 */
#include "import/MusicCollectionImport.h"

#include "import/MusicCollection.h"
#include "shared/FileServices.h"
#include "media/MediaServices.h"

#include <QScopeGuard>

namespace karvel {

MusicCollectionImportError MusicCollectionImportError::exportFailed(const QString& message)
{
    return MusicCollectionImportError(Case::exportFailed, QStringLiteral("書き出しに失敗しました: ") + message);
}

MusicCollectionImportError MusicCollectionImportError::protectedOrUnavailable()
{
    return MusicCollectionImportError(Case::protectedOrUnavailable,
                                 QStringLiteral("この曲のファイルが読めないか、保護されているため読み込めません。"
                                                "ミュージックフォルダにある、再生できる曲を選んでください。"));
}

namespace {

// A song has a local asset only when its file is there and holds decodable sound.
bool hasLocalAsset(const MusicCollectionSong& song)
{
    if (!song.isReadable || files::fileKind(song.path) != files::FileKind::regular)
        return false;
    try {
        // A probe that throws or counts no frames means the file holds no sound that can be
        // decoded.
        return media::probeAudio(song.path).frameCount > 0;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

ExportedSong exportToLocalFile(const MusicCollectionSong& song)
{
    files::refuseNonRegularFile(song.path);
    if (!hasLocalAsset(song))
        throw MusicCollectionImportError::protectedOrUnavailable();
    const QString output = files::newTemporaryFilePath(QStringLiteral("m4a"));
    media::ExportResult result;
    try {
        result = media::AudioExportSession(song.path, output).run();
    } catch (const Error& error) {
        // The partly written output is removed before the error is thrown, because no item will
        // ever receive its path.
        files::removeFile(output);
        throw MusicCollectionImportError::exportFailed(error.description());
    }
    switch (result.status) {
    case media::ExportStatus::completed:
        return {output, listedTitle(song), song.artist};
    case media::ExportStatus::failed:
    case media::ExportStatus::cancelled:
        throw MusicCollectionImportError::exportFailed(result.error ? result.error->description() : QStringLiteral("unknown"));
    }
    // Reached only with a status outside the listed cases.
    throw MusicCollectionImportError::exportFailed(QStringLiteral("unexpected status"));
}

QUuid addExportedSong(Library& library, const ExportedSong& exported)
{
    // The guard removes the temporary file both on return and when addAudio throws.
    const auto removeLeftover = qScopeGuard([&exported] { files::removeFile(exported.url); });
    library.addAudio(exported.url, exported.title, exported.artist);
    // The id is read from the last track, so addAudio must append the new track at the end.
    return library.tracks().last().id;
}

ImportItem musicCollectionImportItem(const MusicCollectionSong& song)
{
    return {[song](const media::ProgressCallback&) -> PreparedImport {
                const ExportedSong exported = exportToLocalFile(song);
                // The url also goes in as the temporary file, so the queue removes it if the item
                // is dropped before addExportedSong runs.
                return {[exported](Library& library) { return addExportedSong(library, exported); }, exported.url};
            },
            {}};
}

} // namespace karvel
