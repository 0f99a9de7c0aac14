import QtQuick
import QtQuick.Dialogs

// The file dialog of the track editor's lyrics importer. Loaded by URL when first needed,
// so the dialogs module stays out of the start-up.
FileDialog {
    title: "LRCファイルを選択"
    fileMode: FileDialog.OpenFile
    nameFilters: ["歌詞ファイル (*.lrc *.txt)", "すべてのファイル (*)"]
}
