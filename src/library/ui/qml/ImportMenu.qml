import QtQuick
import QtQuick.Controls
import Karvel.Ui

// The import entries shared by the toolbar button and the add card. Only roads that work
// are listed; the others join as they are built.
Menu {
    id: menu

    signal audioFilesChosen()
    signal videoSoundChosen()
    signal videoFilesChosen()

    MenuItem {
        text: "ファイルから選択"
        icon.name: SystemIcons.name("folder")
        onTriggered: menu.audioFilesChosen()
    }
    MenuItem {
        text: "動画から音声を抽出"
        icon.name: SystemIcons.name("video")
        onTriggered: menu.videoSoundChosen()
    }
    MenuItem {
        text: "動画をそのまま追加"
        icon.name: SystemIcons.name("film")
        onTriggered: menu.videoFilesChosen()
    }
}
