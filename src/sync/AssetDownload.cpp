/*
 * Writes one downloaded asset to a fresh file named by a new UUID plus the optional extension.
 * append checks each chunk against the announced size before writing it, and finish checks the
 * total and closes the file. The destructor removes the file unless finish got as far as setting
 * m_finished.
 */
#include "sync/AssetDownload.h"

#include "shared/Uuid.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace karvel {

namespace {

CloudError damaged(qint64 announced, qint64 received)
{
    return CloudError(cloudErrorCode::assetDamaged,
                      QStringLiteral("音源がサーバーの示す大きさ（%1バイト）と違いました（%2バイト）。").arg(announced).arg(received));
}

} // namespace

AssetDownload::AssetDownload(const QString& directory, const QString& extension, qint64 announcedSize)
    : m_file(QDir(directory).filePath(uuidText(makeUuid()) + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension)))
    , m_announcedSize(announcedSize)
{
    // errno is cleared before each file operation, so notStored reports the cause that operation
    // left rather than an older one.
    errno = 0;
    // Unbuffered, so a write the disk refuses fails at that write, not at some later flush.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw notStored();
}

AssetDownload::~AssetDownload()
{
    if (m_finished)
        return;
    m_file.close();
    m_file.remove();
}

CloudError AssetDownload::notStored() const
{
    // When the failing call set no errno, the message falls back to the full-disk cause.
    const int cause = errno != 0 ? errno : ENOSPC;
    return CloudError(cloudErrorCode::assetNotStored,
                      QStringLiteral("受け取った音源を「%1」に書き込めませんでした: %2")
                          .arg(QFileInfo(m_file.fileName()).absolutePath(), describeErrno(cause)));
}

void AssetDownload::append(QByteArrayView chunk)
{
    // This check runs before the write, so an oversized chunk never reaches the file. For example,
    // with 100 announced and 90 received, a 20-byte chunk throws assetDamaged reporting 110.
    if (m_received + chunk.size() > m_announcedSize)
        throw damaged(m_announcedSize, m_received + chunk.size());
    errno = 0;
    if (m_file.write(chunk.data(), chunk.size()) != chunk.size())
        throw notStored();
    m_received += chunk.size();
}

QString AssetDownload::finish()
{
    if (m_received != m_announcedSize)
        throw damaged(m_announcedSize, m_received);
    errno = 0;
    m_file.close();
    // close flushes and can fail. m_finished then stays false, so the destructor still removes the
    // partial file.
    if (m_file.error() != QFileDevice::NoError)
        throw notStored();
    m_finished = true;
    return m_file.fileName();
}

} // namespace karvel
