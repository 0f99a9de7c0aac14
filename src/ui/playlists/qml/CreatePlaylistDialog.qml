import QtQuick
import QtQuick.Controls
import Karvel.Ui

// "新規プレイリスト": a name field, "作成" and "キャンセル". Both buttons empty the field,
// so it is empty the next time the dialog opens.
Dialog {
    id: dialog

    readonly property alias nameField: nameField

    signal createRequested(string name)

    title: "新規プレイリスト"
    anchors.centerIn: Overlay.overlay
    width: Math.min(320, (parent ? parent.width : 320) - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    onOpened: nameField.forceActiveFocus()
    onRejected: nameField.text = ""
    onAccepted: {
        const name = nameField.text
        nameField.text = ""
        dialog.createRequested(name)
    }

    background: Rectangle {
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4
    }

    TextField {
        id: nameField

        width: parent.width
        placeholderText: "プレイリスト名"
        onAccepted: dialog.accept()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "キャンセル"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
        Button {
            objectName: "createButton"
            text: "作成"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
        }
    }
}
