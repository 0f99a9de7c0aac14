#pragma once

#include "shared/Error.h"

#include <QString>

// The Japanese texts of media failures. Every message names the file by its file name and says why.
namespace karvel::media::errors {

// Causes, each a short sentence without the final "。".
QString notMediaCause();
QString noAudioStreamCause();
QString unsupportedCodecCause();
QString noDecodableAudioCause();
QString emptyFileCause();
QString outOfMemoryCause();
QString encodingFailedCause();
// The cause of a failed system call on a file.
QString systemCause(int errorNumber);
// The cause of an FFmpeg error code: an errno text when it carries one, else `fallback`.
QString causeOf(int ffmpegError, const QString& fallback);

Error unreadableAudio(const QString& path, const QString& cause);
Error readingCancelled(const QString& path);
Error writeFailed(const QString& path, const QString& cause);
Error exportFailed(const QString& inputPath, const QString& cause);

} // namespace karvel::media::errors
