import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Bindings

// キー割り当て: every command with its keys and MIDI inputs. "割り当てを覚える" takes the next
// key, note, control change or program change; an input another command has is named and
// moved only when the user says so. Commands whose feature is still to come are listed with a
// note rather than hidden, so a pedal can be set up for them already.
Page {
    id: view

    readonly property alias resetDialog: resetDialog
    readonly property string learningCommand: BindingsController.learningCommand

    title: "キー割り当て"
    implicitWidth: 520
    implicitHeight: 680
    background: Rectangle { color: Theme.paper }
    header: NavigationBar { page: view; title: view.title }

    // Leaving the page while learning stops learning, so no later key is taken by surprise.
    StackView.onDeactivating: BindingsController.cancelLearning()
    Component.onDestruction: BindingsController.cancelLearning()

    onLearningCommandChanged: if (learningCommand !== "") keyCatcher.forceActiveFocus(Qt.ShortcutFocusReason)

    // While learning, every key comes here before any shortcut; Escape gives up.
    Item {
        id: keyCatcher

        objectName: "keyCatcher"
        focus: false
        Keys.onShortcutOverride: event => event.accepted = view.learningCommand !== ""
        Keys.onPressed: event => {
            if (view.learningCommand === "")
                return
            event.accepted = true
            if (event.key === Qt.Key_Escape)
                BindingsController.cancelLearning()
            else
                BindingsController.learnKey(event.key, event.modifiers)
        }
    }

    component SectionText: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: view.width
            spacing: 8

            Item { Layout.preferredHeight: 8 }

            SectionText {
                objectName: "devicesText"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: BindingsController.deviceNames !== ""
                      ? "MIDI機器: " + BindingsController.deviceNames
                      : "MIDI機器はつながっていません。つなぐとすぐに使えます。"
            }

            Frame {
                objectName: "refusal"
                visible: BindingsController.refusal !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                background: Rectangle { color: Theme.card; border.color: Theme.accent; radius: 10 }

                RowLayout {
                    anchors.fill: parent

                    Label {
                        objectName: "refusalText"
                        Layout.fillWidth: true
                        text: BindingsController.refusal
                        wrapMode: Text.Wrap
                        color: Theme.accent
                        font.family: Theme.fontFamily
                    }
                    Button {
                        objectName: "moveButton"
                        visible: BindingsController.canMoveRefused
                        text: "こちらに移す"
                        onClicked: BindingsController.moveRefused()
                    }
                    Button {
                        objectName: "dismissButton"
                        text: "閉じる"
                        onClicked: BindingsController.dismissRefusal()
                    }
                }
            }

            Repeater {
                model: BindingsController.commands

                Frame {
                    id: row

                    required property var modelData
                    readonly property bool isLearning: view.learningCommand === row.modelData.id

                    objectName: "command_" + row.modelData.id
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    padding: 10
                    background: Rectangle { color: Theme.card; border.color: Theme.cardBorder; radius: 10 }

                    RowLayout {
                        anchors.fill: parent
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            Label {
                                text: row.modelData.title
                                color: row.modelData.isAvailable ? Theme.ink : Theme.muted
                                font.family: Theme.fontFamily
                            }
                            Label {
                                visible: !row.modelData.isAvailable
                                text: row.modelData.note
                                color: Theme.muted
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                            }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 4

                                Repeater {
                                    model: row.modelData.inputs

                                    Button {
                                        required property var modelData

                                        objectName: "input_" + modelData.text
                                        flat: true
                                        text: modelData.label + "  ×"
                                        font.pixelSize: 12
                                        Accessible.name: modelData.label + "の割り当てを外す"
                                        onClicked: BindingsController.unassign(row.modelData.id, modelData.text)
                                    }
                                }
                            }
                        }
                        Button {
                            objectName: "learnButton"
                            text: row.isLearning ? "キーかMIDIを押してください（Escでやめる）" : "割り当てを覚える"
                            highlighted: row.isLearning
                            onClicked: {
                                if (row.isLearning)
                                    BindingsController.cancelLearning()
                                else
                                    BindingsController.startLearning(row.modelData.id)
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "resetButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 16
                text: "初期設定に戻す"
                onClicked: resetDialog.open()
            }
        }
    }

    Dialog {
        id: resetDialog

        objectName: "resetDialog"
        anchors.centerIn: parent
        modal: true
        title: "割り当てを初期設定に戻しますか？"

        Label {
            text: "覚えたキーとMIDIの割り当てはすべて消えます。"
            font.family: Theme.fontFamily
        }

        footer: DialogButtonBox {
            Button {
                objectName: "confirmResetButton"
                text: "初期設定に戻す"
                palette.buttonText: Theme.accent
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole // qmllint disable type
                onClicked: {
                    BindingsController.resetToDefaults()
                    resetDialog.close()
                }
            }
            Button {
                objectName: "cancelResetButton"
                text: "キャンセル"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
                onClicked: resetDialog.close()
            }
        }
    }
}
