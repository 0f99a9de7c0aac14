import QtQuick
import QtQuick.Controls
import Karvel.App

// One library row: accent bar, title and subtitle parts; swipes and a context menu for
// editing, adding to a playlist and deleting.
CardRow {
    id: card

    required property int index
    required property string trackID
    required property string title
    required property var subtitleParts

    readonly property alias subtitle: subtitle
    readonly property alias contextMenu: contextMenu

    signal editRequested()
    signal addToPlaylistRequested()
    signal deleteRequested()

    objectName: "trackCard_" + index
    accentBarColor: Theme.accent
    trailingActions: [
        {key: "delete", text: "削除", systemImage: "trash", color: "#d0342c"},
        {key: "add", text: "追加", systemImage: "plus.rectangle.on.rectangle", color: Theme.accent},
    ]
    leadingActions: [
        {key: "edit", text: "編集", systemImage: "pencil", color: Theme.ink},
    ]
    onActionChosen: (key) => {
        if (key === "delete")
            card.deleteRequested()
        else if (key === "add")
            card.addToPlaylistRequested()
        else if (key === "edit")
            card.editRequested()
    }

    Column {
        x: 4 + 14
        width: parent.width - x - 14
        topPadding: 14
        bottomPadding: 14
        spacing: 4

        Label {
            width: parent.width
            text: card.title
            color: Theme.ink
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        SubtitleLine {
            id: subtitle

            parts: card.subtitleParts
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }

    Menu {
        id: contextMenu

        MenuItem {
            text: "曲情報・歌詞を編集"
            icon.name: SystemIcons.name("pencil")
            onTriggered: card.editRequested()
        }
        MenuItem {
            text: "プレイリストに追加"
            icon.name: SystemIcons.name("plus.rectangle.on.rectangle")
            onTriggered: card.addToPlaylistRequested()
        }
        MenuItem {
            text: "削除"
            icon.name: SystemIcons.name("trash")
            icon.color: "#d0342c"
            onTriggered: card.deleteRequested()
        }
    }
}
