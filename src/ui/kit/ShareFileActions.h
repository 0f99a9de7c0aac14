#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

class QMimeData;

namespace karvel {

// What the share dialog can do with its one file. Failures come back as the Japanese text
// the dialog shows; an empty text means success.
class ShareFileActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Copies `source` to `destination`, replacing a file already there only once the new
    // copy is complete, so a failed save never leaves a half-written file behind.
    Q_INVOKABLE QString saveCopy(const QUrl& source, const QUrl& destination) const;

    Q_INVOKABLE bool openContainingFolder(const QUrl& file) const;
    Q_INVOKABLE void copyToClipboard(const QUrl& file) const;

    // file:// URLs and plain paths alike give a file URL; anything else gives an empty URL.
    Q_INVOKABLE static QUrl fileUrl(const QUrl& file);
    Q_INVOKABLE static QString fileName(const QUrl& file);
    static QUrl containingFolder(const QUrl& file);
    // Where "save as" starts: the file's name in the user's music folder, not the
    // temporary folder exports live in.
    Q_INVOKABLE static QUrl suggestedSaveUrl(const QUrl& file);

    // The file as file managers expect it on the clipboard: a URI list, the GNOME
    // "copy" marker and the path as text. The caller owns the result.
    static QMimeData* clipboardData(const QUrl& file);
};

} // namespace karvel
