import QtQuick
import QtQuick.Dialogs
import Karvel.Library

// The file dialog of the import road, audio or video; several files at once. Screens load
// it by URL when first needed, so the dialogs module stays out of the start-up.
FileDialog {
    id: dialog

    property bool asVideo: false

    signal filesChosen(var urls, bool asVideo)

    title: asVideo ? "動画を選択" : "音声ファイルを選択"
    fileMode: FileDialog.OpenFiles
    nameFilters: ImportFileTypes.nameFilters(asVideo)
    onAccepted: dialog.filesChosen(selectedFiles, asVideo)
}
