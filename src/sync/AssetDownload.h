#pragma once

#include "sync/CloudDatabase.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace karvel {

// One asset a backend receives, written chunk by chunk to a new file in the download folder.
// A write the disk does not take whole throws assetNotStored; more bytes than announced, or
// fewer at the end, throw assetDamaged. The file is removed unless finish() succeeded.
class AssetDownload {
public:
    AssetDownload(const QString& directory, const QString& extension, qint64 announcedSize);
    ~AssetDownload();
    AssetDownload(const AssetDownload&) = delete;
    AssetDownload& operator=(const AssetDownload&) = delete;

    void append(QByteArrayView chunk);
    // The path of the complete file.
    QString finish();

private:
    CloudError notStored() const;

    QFile m_file;
    qint64 m_announcedSize;
    qint64 m_received = 0;
    bool m_finished = false;
};

} // namespace karvel
