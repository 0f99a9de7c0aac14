import QtQuick
import QtQuick.Controls
import Karvel.Ui

// Asks before something that cannot be taken back: a title naming it, a line of what it does,
// the action's button and "キャンセル", which starts with the keyboard focus so that Return
// alone never does it.
Dialog {
    id: dialog

    property string message
    property string actionText

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 428) - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4
    }

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        color: Theme.ink
    }

    // A row of its own: Qt 6.4's button box lays a long message's dialog out wider than it is.
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 12

        Button {
            id: cancelButton

            objectName: "cancelButton"
            text: "キャンセル"
            onClicked: dialog.close()
        }
        Button {
            objectName: "confirmButton"
            text: dialog.actionText
            palette.buttonText: "#d0342c"
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
