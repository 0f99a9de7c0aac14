#pragma once

#include "import/DropboxClient.h"

#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

namespace karvel {

class Library;

// A Dropbox file's name without its last extension ("Take 1.m4a" → "Take 1"); a name without
// one is used whole.
QString titleFromDropboxName(const QString& name);

// Downloads one Dropbox file and adds it to the library, titled by its name; returns the new
// track's id. A failure leaves neither a track nor a temporary file behind.
QCoro::Task<QUuid> importDropboxFile(DropboxClient& client, Library& library, QString path, QString name,
                                     DropboxClient::Progress progress = {});

} // namespace karvel
