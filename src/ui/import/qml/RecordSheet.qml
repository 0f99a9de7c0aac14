import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Import

// Records from the microphone: a big clock, the level bar and one record/stop button. Stopping
// saves the recording into the library and closes the sheet; "キャンセル" throws it away.
Popup {
    id: sheet

    property alias library: controller.library
    readonly property alias controller: controller

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 48)
    height: Math.min(520, parent.height - 48)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    Component.onCompleted: open()

    RecordSheetController {
        id: controller

        onDismissRequested: sheet.close()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: sheet.opened
        onActivated: controller.cancel()
    }

    background: PageBackground {
        border.color: Theme.cardBorder
        border.width: 1.5
    }

    contentItem: Item {
        Item {
            id: navigationBar

            anchors.left: parent.left
            anchors.right: parent.right
            height: 48

            Button {
                objectName: "cancelButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "キャンセル"
                onClicked: controller.cancel()
            }
            Label {
                anchors.centerIn: parent
                text: "マイク録音"
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
        }

        Column {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: navigationBar.height / 2
            spacing: 28

            Label {
                objectName: "clock"
                anchors.horizontalCenter: parent.horizontalCenter
                text: controller.clockText
                color: Theme.ink
                font.pixelSize: 44
                font.weight: Font.Black
                font.family: "monospace"
            }

            Rectangle {
                objectName: "levelBar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220
                height: 14
                radius: 4
                color: Theme.card
                clip: true

                Rectangle {
                    objectName: "levelFill"
                    width: controller.meterLevel * parent.width
                    height: parent.height
                    radius: 4
                    color: Theme.accent
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: "transparent"
                    border.color: Theme.cardBorder
                    border.width: 1.5
                }
            }

            Label {
                objectName: "permissionHint"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, sheet.width - 64)
                visible: controller.permissionDenied
                text: "録音できる入力デバイス（マイク）が見つかりません。マイクをつなぎ、サウンドの設定で入力が有効か確かめてください。"
                color: Theme.accent
                font.pixelSize: 12
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            AbstractButton {
                id: recordButton

                objectName: "recordButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                onClicked: controller.pressRecordButton()

                background: Rectangle {
                    radius: width / 2
                    color: controller.isRecording ? Theme.ink : Theme.accent
                    border.color: Theme.ink
                    border.width: 2
                    opacity: recordButton.down ? 0.85 : 1
                }
                contentItem: Item {
                    Rectangle {
                        objectName: "stopMark"
                        anchors.centerIn: parent
                        width: controller.isRecording ? 22 : 0
                        height: width
                        radius: controller.isRecording ? 4 : 20
                        color: Theme.paper
                    }
                }
            }
        }
    }

    AlertDialog {
        objectName: "saveErrorAlert"
        title: "保存に失敗しました"
        message: controller.saveError
        visible: controller.saveError !== ""
        onDismissed: controller.clearSaveError()
    }
}
