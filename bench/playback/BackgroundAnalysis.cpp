/*
 * Makes one 5-minute song with ffmpeg, imports twelve copies of it into a fresh library in the
 * folder, and then starts the library's analysis over them. When the song cannot be made, nothing
 * is imported and no analysis exists, so isBusy stays false.
 */
#include "BackgroundAnalysis.h"

#include "BenchSupport.h"

#include <QFile>

namespace karvel::bench {

namespace {

constexpr double kSongSeconds = 300;
constexpr int kCopies = 12;

} // namespace

BackgroundAnalysis::BackgroundAnalysis(const QTemporaryDir& folder, const QString& extension, const QStringList& codecArguments)
    : m_library(folder.filePath(QStringLiteral("analysed-library")))
{
    const QString path = folder.filePath(QStringLiteral("analysed.%1").arg(extension));
    if (!makeSong(path, kSongSeconds, 44100, codecArguments))
        return;
    for (int copy = 0; copy < kCopies; ++copy) {
        const QString copyPath = folder.filePath(QStringLiteral("analysed%1.%2").arg(copy).arg(extension));
        QFile::copy(path, copyPath);
        m_library.importAudio(copyPath);
    }
    m_analysis = std::make_unique<LibraryAnalysis>(m_library);
}

} // namespace karvel::bench
