import QtQuick
import QtQuick.Dialogs

// The file dialog of the import road, audio or video; several files at once. Screens load
// it by URL when first needed, so the dialogs module stays out of the start-up.
FileDialog {
    id: dialog

    property bool asVideo: false

    signal filesChosen(var urls, bool asVideo)

    title: asVideo ? "動画を選択" : "音声ファイルを選択"
    fileMode: FileDialog.OpenFiles
    nameFilters: asVideo
        ? ["動画 (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.mpg *.mpeg *.wmv)"]
        : ["音声ファイル (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.caf *.flac *.ogg *.opus *.wma)"]
    onAccepted: dialog.filesChosen(selectedFiles, asVideo)
}
