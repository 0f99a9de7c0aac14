import QtQuick
import Qt.labs.platform as Platform

// The file dialog of the track editor's lyrics importer, like the import's: the desktop's own
// chooser where there is one. Loaded by URL when first needed, so the dialogs module stays out
// of the start-up.
Platform.FileDialog {
    title: "LRCファイルを選択"
    fileMode: Platform.FileDialog.OpenFile
    options: Platform.FileDialog.HideNameFilterDetails
    nameFilters: ["歌詞ファイル (*.lrc *.txt)", "すべてのファイル (*)"]
}
