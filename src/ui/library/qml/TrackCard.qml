import QtQuick
import QtQuick.Controls
import Karvel.Ui

// One library row: accent bar, title and subtitle parts; swipes for editing, adding to a
// playlist and deleting, and a right click that asks for the context menu.
CardRow {
    id: card

    required property int index
    required property string trackID
    required property string title
    required property var subtitleParts

    readonly property alias subtitle: subtitle

    signal editRequested()
    signal addToPlaylistRequested()
    signal deleteRequested()
    // The screen holds one context menu for all cards rather than one in each.
    signal contextMenuRequested()

    objectName: "trackCard_" + index
    // The list holds the keyboard and marks its current row; a row never takes it.
    focusPolicy: Qt.NoFocus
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
        onTapped: card.contextMenuRequested()
    }
}
