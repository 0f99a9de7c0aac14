import QtQuick
import QtQuick.Controls
import Karvel.Ui

// Asks for a new name of a row; Return takes it, Escape leaves the name as it was.
Dialog {
    id: dialog

    property int row: -1

    signal renamed(int row, string name)

    function ask(row, name) {
        dialog.row = row
        field.text = name
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, (parent ? parent.width : 400) - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok | Dialog.Cancel
    font.family: Theme.fontFamily
    onOpened: {
        field.forceActiveFocus(Qt.TabFocusReason)
        field.selectAll()
    }
    onAccepted: dialog.renamed(dialog.row, field.text)

    background: Rectangle {
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4
    }

    contentItem: TextField {
        id: field
        objectName: "nameField"
        font.family: Theme.fontFamily
        onAccepted: dialog.accept()
    }
}
