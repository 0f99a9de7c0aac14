import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.Ui

// A list row drawn as a card, with swipe buttons behind it. Actions are maps of
// {key, text, systemImage, color}, the first one outermost. Choosing a button closes the
// swipe and emits `actionChosen`; so does a full swipe, for the first action of its side.
SwipeDelegate {
    id: row

    property var trailingActions: []
    property var leadingActions: []
    property color accentBarColor: "transparent"
    default property alias content: holder.data

    // A drag across this share of the row is a full swipe rather than a reveal of the buttons.
    readonly property real fullSwipeShare: 0.6

    signal actionChosen(string key)

    function trigger(key) {
        row.swipe.close()
        row.actionChosen(key)
    }

    function finishDrag(distance) {
        if (Math.abs(distance) < row.width * row.fullSwipeShare)
            return
        const actions = distance < 0 ? row.trailingActions : row.leadingActions
        // Later, not while the release is still being delivered to this row: the action may
        // remove the row, and the delegate still handles the release after this handler.
        if (actions.length > 0)
            Qt.callLater(row.trigger, actions[0].key)
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: 24
    rightPadding: 24
    topPadding: 4
    bottomPadding: 4
    leftInset: 0
    rightInset: 0
    background: Item {}

    contentItem: Rectangle {
        id: card

        implicitHeight: holder.childrenRect.height
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4
        clip: true

        Item {
            id: holder

            anchors.fill: parent
        }

        Rectangle {
            width: 4
            height: parent.height
            color: row.accentBarColor
            visible: row.accentBarColor.a > 0
        }
    }

    component ActionButton: AbstractButton {
        id: button

        required property var modelData
        property SwipeDelegate owner

        objectName: "swipeAction_" + modelData.key
        width: 76
        height: owner.height - owner.topPadding - owner.bottomPadding
        y: owner.topPadding
        text: modelData.text
        onClicked: owner.trigger(modelData.key)

        contentItem: Column {
            spacing: 4
            topPadding: (button.height - implicitHeight) / 2

            IconImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: SystemIcons.name(button.modelData.systemImage)
                color: Theme.paper
                sourceSize.width: 18; sourceSize.height: 18
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.text
                color: Theme.paper
                font.pixelSize: 11
                font.bold: true
            }
        }

        background: Rectangle {
            color: button.modelData.color
            radius: 4
            opacity: button.down ? 0.8 : 1
        }
    }

    // Watches the drag without taking it from the delegate, which still moves the card (and
    // this handler with it: hence scene positions).
    PointHandler {
        property real distance: 0

        onPointChanged: if (active) distance = point.scenePosition.x - point.scenePressPosition.x
        onActiveChanged: {
            if (!active)
                row.finishDrag(distance)
            distance = 0
        }
    }

    swipe.right: Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        spacing: 4
        layoutDirection: Qt.RightToLeft

        Repeater {
            model: row.trailingActions
            ActionButton { owner: row }
        }
    }

    swipe.left: Row {
        anchors.left: parent.left
        anchors.leftMargin: 24
        spacing: 4

        Repeater {
            model: row.leadingActions
            ActionButton { owner: row }
        }
    }
}
