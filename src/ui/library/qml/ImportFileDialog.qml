import QtQuick
import Qt.labs.platform as Platform
import Karvel.Library

// The file dialog of the import roads: audio files, movies added as they are, or movies whose
// sound is extracted; several files at once, opened on the music or the videos folder. The
// desktop's own chooser where the platform has one (the XDG portal), else Qt's dialog of
// widgets. Screens load it by URL when first needed, so the dialogs module stays out of the
// start-up.
Platform.FileDialog {
    id: dialog

    property bool asVideo: false
    property bool forExtraction: false

    signal filesChosen(var urls, bool asVideo)
    signal videosForExtractionChosen(var urls)

    title: asVideo ? "動画を選択" : "音声ファイルを選択"
    fileMode: Platform.FileDialog.OpenFiles
    // The filters go by their names; their hundred-odd patterns would only clutter the list.
    options: Platform.FileDialog.HideNameFilterDetails
    nameFilters: ImportFileTypes.nameFilters(asVideo)
    folder: ImportFileTypes.startFolder(asVideo)
    onAccepted: {
        if (forExtraction)
            dialog.videosForExtractionChosen(files)
        else
            dialog.filesChosen(files, asVideo)
    }
}
