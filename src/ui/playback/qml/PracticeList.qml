import QtQuick
import QtQuick.Controls
import Karvel.Ui
import Karvel.Playback

// The saved loops or the markers of the song: a tap, Return or Space takes a row; its context menu
// (right click, the Menu key or Shift+F10) renames or deletes it; Delete deletes it. The row in
// use is highlighted. Only the rows in sight are made, however many there are.
ListView {
    id: list

    property PracticeRowModel rows
    property string emptyText
    // What the rows are, for the menu's and the rename dialog's texts.
    property string kindName
    readonly property Item focusRingTarget: activeFocus ? currentItem : null

    signal activated(int row)
    signal renameRequested(int row, string name)
    signal removeRequested(int row)

    function openMenu(row, item, x, y) {
        currentIndex = row
        rowMenu.row = row
        rowMenu.popup(item, x, y)
    }

    model: rows
    implicitHeight: count === 0 ? emptyLabel.implicitHeight : Math.min(contentHeight, 4 * 40)
    clip: true
    spacing: 4
    // Rows are made only as they come into sight: a song with hundreds opens as fast as one with few.
    cacheBuffer: 0
    reuseItems: true
    activeFocusOnTab: count > 0
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: kindName

    // Space takes the row here rather than playing or pausing.
    Keys.onShortcutOverride: event => event.accepted = activeFocus && event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    Keys.onPressed: event => {
        if (count === 0) {
            event.accepted = false
            return
        }
        const row = Math.max(0, Math.min(count - 1, currentIndex))
        event.accepted = true
        if (event.key === Qt.Key_Down)
            currentIndex = Math.min(count - 1, row + 1)
        else if (event.key === Qt.Key_Up)
            currentIndex = Math.max(0, row - 1)
        else if (event.key === Qt.Key_Home)
            currentIndex = 0
        else if (event.key === Qt.Key_End)
            currentIndex = count - 1
        else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            list.activated(row)
        else if (event.key === Qt.Key_Delete)
            list.removeRequested(row)
        else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier))
            list.openMenu(row, list.itemAtIndex(row), 0, list.itemAtIndex(row).height)
        else
            event.accepted = false
    }
    onActiveFocusChanged: if (activeFocus && currentIndex < 0) currentIndex = 0

    Text {
        id: emptyLabel
        visible: list.count === 0
        width: list.width
        text: list.emptyText
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    // One handler for every row, so that a row is no more than its two lines of text.
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onTapped: (point, button) => {
            const inContent = list.contentItem.mapFromItem(list, point.position)
            const row = list.indexAt(inContent.x, inContent.y)
            if (row < 0)
                return
            if (button === Qt.RightButton) {
                list.openMenu(row, list.itemAtIndex(row), point.position.x, inContent.y - list.itemAtIndex(row).y)
            } else {
                list.currentIndex = row
                list.activated(row)
            }
        }
        onLongPressed: {
            const inContent = list.contentItem.mapFromItem(list, point.position)
            const row = list.indexAt(inContent.x, inContent.y)
            if (row >= 0)
                list.openMenu(row, list.itemAtIndex(row), point.position.x, inContent.y - list.itemAtIndex(row).y)
        }
    }

    delegate: Rectangle {
        id: row

        required property int index
        required property string name
        required property string timesText
        required property bool isCurrent

        objectName: "practiceRow_" + index
        width: ListView.view.width
        implicitHeight: 36
        radius: 4
        color: isCurrent ? Theme.ink : Theme.card
        border.color: Theme.cardBorder
        border.width: isCurrent ? 0 : 1.5
        Accessible.role: Accessible.ListItem
        Accessible.name: name + " " + timesText

        Text {
            anchors.left: parent.left
            anchors.right: times.left
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.isCurrent ? Theme.paper : Theme.ink
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        Text {
            id: times
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.timesText
            textFormat: Text.PlainText
            color: row.isCurrent ? Theme.paper : Theme.muted
            font.family: "monospace"
            font.pixelSize: 11
            font.bold: true
        }
    }

    Menu {
        id: rowMenu

        property int row: -1

        objectName: "practiceRowMenu"
        MenuItem {
            objectName: "renameItem"
            text: "名前を変更"
            icon.name: SystemIcons.name("pencil")
            onTriggered: renameDialog.ask(rowMenu.row, list.rows.nameAt(rowMenu.row))
        }
        MenuItem {
            objectName: "deleteItem"
            text: "削除"
            icon.name: SystemIcons.name("trash")
            icon.color: "#d0342c"
            onTriggered: list.removeRequested(rowMenu.row)
        }
        onClosed: if (!renameDialog.visible) list.forceActiveFocus()
    }

    RenameDialog {
        id: renameDialog
        objectName: "renameDialog"
        title: list.kindName + "の名前を変更"
        onRenamed: (row, name) => list.renameRequested(row, name)
        onClosed: list.forceActiveFocus()
    }
}
