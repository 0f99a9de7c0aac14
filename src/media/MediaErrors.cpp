/*
 * Builds the Japanese failure texts for media work: fixed cause sentences, a mapping from FFmpeg
 * and errno codes to a cause, and four Error builders that join the quoted file name with a cause.
 * `causeOf` lets system errors about the file itself override the caller's fallback text. Memory
 * exhaustion gets its own text.
 */
#include "media/MediaErrors.h"

#include <QFileInfo>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace karvel::media::errors {

namespace {

QString quotedName(const QString& path)
{
    // Only the file name appears, without its directory, wrapped in corner brackets.
    return QStringLiteral("「%1」").arg(QFileInfo(path).fileName());
}

// System errors that say something about the file itself; FFmpeg also uses errno values such as
// EINVAL for content it does not understand, which the fallback describes better.
bool describesTheFile(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: case EACCES: case EPERM: case EISDIR: case ENOTDIR: case EIO: case ENOSPC: case EROFS:
    case EFBIG: case EDQUOT: case EMFILE: case ENFILE: case ENAMETOOLONG: case ELOOP:
        return true;
    default:
        return false;
    }
}

} // namespace

QString notMediaCause() { return QStringLiteral("対応している音声・動画の形式ではありません"); }
QString noAudioStreamCause() { return QStringLiteral("音声が含まれていません"); }
QString unsupportedCodecCause() { return QStringLiteral("この音声の符号化方式には対応していません"); }
QString noDecodableAudioCause() { return QStringLiteral("音声データが壊れているか、途中で切れています"); }
QString emptyFileCause() { return QStringLiteral("ファイルが空です"); }
QString outOfMemoryCause() { return QStringLiteral("メモリが足りません"); }
QString encodingFailedCause() { return QStringLiteral("AAC への変換に失敗しました"); }

QString systemCause(int errorNumber)
{
    // `EFBIG` and `EDQUOT` get texts of their own; every other errno goes to `describeErrno`.
    switch (errorNumber) {
    case EFBIG: return QStringLiteral("ファイルが大きすぎて書き込めません");
    case EDQUOT: return QStringLiteral("ディスクの使用量の上限に達しました");
    default: return describeErrno(errorNumber);
    }
}

QString causeOf(int ffmpegError, const QString& fallback)
{
    // This is checked first because `ENOMEM` is not among the codes `describesTheFile` accepts.
    if (ffmpegError == AVERROR(ENOMEM))
        return outOfMemoryCause();
    // FFmpeg encodes errno values as their negatives. For example, `AVERROR(ENOSPC)` negates back
    // to `ENOSPC` and yields the system text, while `AVERROR(EINVAL)` or a code that is not 0 or
    // negative falls through to `fallback`.
    if (ffmpegError < 0 && describesTheFile(-ffmpegError))
        return systemCause(-ffmpegError);
    return fallback;
}

Error unreadableAudio(const QString& path, const QString& cause)
{
    // Causes carry no final "。", so the template adds one after inserting the cause.
    return Error(QStringLiteral("%1を音声ファイルとして読み込めませんでした。%2。").arg(quotedName(path), cause));
}

Error readingCancelled(const QString& path)
{
    return Error(QStringLiteral("%1の読み込みを中止しました。").arg(quotedName(path)));
}

Error writeFailed(const QString& path, const QString& cause)
{
    return Error(QStringLiteral("%1を書き出せませんでした。%2。").arg(quotedName(path), cause));
}

Error exportFailed(const QString& inputPath, const QString& cause)
{
    return Error(QStringLiteral("%1の音声を書き出せませんでした。%2。").arg(quotedName(inputPath), cause));
}

} // namespace karvel::media::errors
