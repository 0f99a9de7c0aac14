import QtQuick
import QtQuick.Controls
import Karvel.Ui

// The import entries shared by the toolbar button and the add card. Only roads that work
// are listed; the others join as they are built.
Menu {
    id: menu

    // Sheets of other features are offered only when the window plugs them in.
    property bool offersMusicCollection: false
    property bool offersRecording: false
    property bool offersDropbox: false

    // As wide as its longest entry, so that no road's name is cut short.
    width: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        return Math.max(200, widest)
    }

    signal audioFilesChosen()
    signal videoSoundChosen()
    signal videoFilesChosen()
    signal musicCollectionChosen()
    signal recordingChosen()
    signal dropboxChosen()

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

    Component {
        id: musicCollectionItem

        MenuItem {
            objectName: "musicCollectionItem"
            text: "ミュージックフォルダから選択"
            icon.name: SystemIcons.name("music.note.list")
        }
    }

    Component {
        id: recordingItem

        MenuItem {
            objectName: "recordingItem"
            text: "マイクで録音"
            icon.name: SystemIcons.name("mic")
        }
    }

    Component {
        id: dropboxItem

        MenuItem {
            objectName: "dropboxItem"
            text: "Dropboxから選択"
            icon.name: SystemIcons.name("shippingbox")
        }
    }

    // Connected here rather than in the items, where the menu's own signals have a type the
    // lint can check.
    function addRoad(component, chosen) {
        const item = component.createObject(menu) as MenuItem
        item.triggered.connect(chosen)
        addItem(item)
    }

    Component.onCompleted: {
        if (offersMusicCollection)
            addRoad(musicCollectionItem, menu.musicCollectionChosen)
        if (offersRecording)
            addRoad(recordingItem, menu.recordingChosen)
        if (offersDropbox)
            addRoad(dropboxItem, menu.dropboxChosen)
    }
}
