#pragma once

#include <QStringList>
#include <QUrl>

namespace karvel::importFileTypes {

// The file dialog's filters, by content type rather than by a fixed list of extensions: every
// type the MIME database files under audio (or video), whatever the case of the extension,
// then every file. A chosen file that does not decode still gets the import's error.

// Name filters as file dialogs take them: "<label> (<patterns>)", the label in words
// ("音声ファイル", "動画ファイル").
QStringList nameFilters(bool video);
// Where the dialog opens: the user's music folder, or for movies the videos folder (the XDG
// user folders); home while there is none.
QUrl startFolder(bool video);
// The glob patterns of the typed filter, each matching its extension in any case.
QStringList patterns(bool video);

} // namespace karvel::importFileTypes
