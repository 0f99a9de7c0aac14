import QtQuick
import QtQuick.Controls
import Karvel.Ui

// The one alert: a title naming the failed action, the error text and "OK". Closing it by
// any means calls `dismissed`, where the screen clears its error.
Dialog {
    id: alert

    property string message

    signal dismissed()

    // Sized by the window, never by whatever holds it (a bare Loader is 0 wide).
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, (parent ? parent.width : 408) - 48)
    focus: true
    modal: true
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok
    onClosed: dismissed()
    // Return or Space closes it as well as Escape does.
    onOpened: standardButton(Dialog.Ok).forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4
    }

    // As the content item it takes the dialog's width, so a wrapping message sets only the height.
    contentItem: Label {
        text: alert.message
        wrapMode: Text.Wrap
        color: Theme.ink
    }
}
