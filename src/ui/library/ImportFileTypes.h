#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The file dialog's filters, by content type rather than by a fixed list of extensions: every
// type the MIME database files under audio (or video), whatever the case of the extension,
// then every file. A chosen file that does not decode still gets the import's error.
class ImportFileTypes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Name filters as file dialogs take them: "<label> (<patterns>)", the label in words
    // ("音声ファイル", "動画ファイル").
    Q_INVOKABLE static QStringList nameFilters(bool video);
    // Where the dialog opens: the user's music folder, or for movies the videos folder (the XDG
    // user folders); home while there is none.
    Q_INVOKABLE static QUrl startFolder(bool video);
    // The glob patterns of the typed filter, each matching its extension in any case.
    static QStringList patterns(bool video);
};

} // namespace karvel
