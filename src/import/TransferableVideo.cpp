/*
 * Refuses anything that is not a regular file, then copies the received movie to a fresh temporary
 * path with the same extension, before anything reads it.
 */
#include "import/TransferableVideo.h"

#include "shared/FileServices.h"

namespace karvel {

TransferableVideo TransferableVideo::importing(const QString& receivedPath)
{
    QString extension = files::pathExtension(receivedPath);
    if (extension.isEmpty())
        extension = QStringLiteral("mov");
    files::refuseNonRegularFile(receivedPath);
    const QString destination = files::newTemporaryFilePath(extension);
    files::copyFile(receivedPath, destination);
    return TransferableVideo{destination};
}

} // namespace karvel
