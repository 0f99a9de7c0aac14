import QtQuick
import QtQuick.Dialogs
import Karvel.Library

// The file dialog of the import roads: audio files, movies added as they are, or movies whose
// sound is extracted (opened on the videos folder); several files at once. Screens load it by
// URL when first needed, so the dialogs module stays out of the start-up.
FileDialog {
    id: dialog

    property bool asVideo: false
    property bool forExtraction: false

    signal filesChosen(var urls, bool asVideo)
    signal videosForExtractionChosen(var urls)

    title: asVideo ? "動画を選択" : "音声ファイルを選択"
    fileMode: FileDialog.OpenFiles
    nameFilters: ImportFileTypes.nameFilters(asVideo)
    onAccepted: {
        if (forExtraction)
            dialog.videosForExtractionChosen(selectedFiles)
        else
            dialog.filesChosen(selectedFiles, asVideo)
    }
}
