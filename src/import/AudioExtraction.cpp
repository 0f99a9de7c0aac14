/*
 * Extracts a movie's sound into a new temporary .m4a through the media export session and builds
 * the Japanese texts of its errors; namingFile rewrites a failure's text so that it names a
 * different file.
 */
#include "import/AudioExtraction.h"

#include "shared/FileServices.h"

#include <QFileInfo>

namespace karvel {

AudioExtractionError AudioExtractionError::exportFailed(const QString& message)
{
    return AudioExtractionError(Case::exportFailed, QStringLiteral("音声の抽出に失敗しました: ") + message);
}

AudioExtractionError AudioExtractionError::sessionCreationFailed()
{
    return AudioExtractionError(Case::sessionCreationFailed, QStringLiteral("書き出しセッションの作成に失敗しました。"));
}

AudioExtractionError AudioExtractionError::namingFile(const QString& fromPath, const QString& toPath) const
{
    // Only the bare file name in 「」 is matched, e.g. 「copy.mov」 in the text becomes 「movie.mov」; a
    // text without that quoted name is returned unchanged with the same case.
    const auto quoted = [](const QString& path) { return QStringLiteral("「%1」").arg(QFileInfo(path).fileName()); };
    QString text = description();
    text.replace(quoted(fromPath), quoted(toPath));
    return AudioExtractionError(m_case, text);
}

QString extractAudio(const QString& moviePath, const media::ProgressCallback& progress)
{
    const QString output = files::newTemporaryFilePath(QStringLiteral("m4a"));
    media::ExportResult result;
    try {
        result = media::AudioExportSession(moviePath, output).run(progress);
    } catch (const Error&) {
        // Only the media services themselves failing to load throw here: no export can be made.
        files::removeFile(output);
        // Whatever error the session threw is replaced by sessionCreationFailed, losing its
        // description.
        throw AudioExtractionError::sessionCreationFailed();
    }
    if (result.status == media::ExportStatus::completed)
        return output;
    // A completed status is the only success; failed or cancelled, including a progress callback
    // returning false, end here with the session's error text or "unknown".
    throw AudioExtractionError::exportFailed(result.error ? result.error->description() : QStringLiteral("unknown"));
}

} // namespace karvel
