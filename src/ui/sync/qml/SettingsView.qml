import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Sync

// The settings tab: the sync switches, the state, the last sync, "今すぐ同期", the songs
// waiting for audio, the reset behind a confirmation, and where the server is.
Page {
    id: view

    property CloudSyncEngine engine
    property Library library
    property PlaylistStore playlistStore
    // The key-binding page the window offers, opened from the "操作" section.
    property Component bindingsPage
    // The player's settings, made by the application from the player's module.
    property Component playerSection: null

    readonly property alias controller: controller
    readonly property alias resetDialog: resetDialog

    title: "設定"
    implicitWidth: 520
    implicitHeight: 680
    background: Rectangle { color: Theme.paper }
    header: NavigationBar { page: view; title: view.title }

    SettingsController {
        id: controller

        engine: view.engine
        library: view.library
        playlistStore: view.playlistStore
    }

    component SectionText: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    component Section: Frame {
        Layout.fillWidth: true
        padding: 14
        background: Rectangle { color: Theme.card; border.color: Theme.cardBorder; radius: 10 }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: view.width
            spacing: 8

            Item { Layout.preferredHeight: 8 }

            SectionText { text: "プレーヤー"; visible: view.playerSection !== null; Layout.leftMargin: 20; Layout.rightMargin: 20 }
            Section {
                visible: view.playerSection !== null
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                Loader {
                    width: parent.width
                    sourceComponent: view.playerSection
                }
            }

            SectionText { text: "操作"; visible: view.bindingsPage !== null; Layout.leftMargin: 20; Layout.rightMargin: 20 }
            Section {
                visible: view.bindingsPage !== null
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                ItemDelegate {
                    objectName: "bindingsRow"
                    anchors.fill: parent
                    text: "キー割り当て"
                    font.family: Theme.fontFamily
                    onClicked: view.StackView.view.push(view.bindingsPage)
                }
            }

            SectionText { text: "端末間の同期"; Layout.leftMargin: 20; Layout.rightMargin: 20 }
            Section {
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                ColumnLayout {
                    anchors.fill: parent

                    Switch {
                        objectName: "syncSwitch"
                        Layout.fillWidth: true
                        text: "同期サーバーで同期"
                        checked: controller.isEnabled
                        onToggled: controller.isEnabled = checked
                    }
                    Switch {
                        objectName: "audioSwitch"
                        Layout.fillWidth: true
                        visible: controller.isEnabled
                        text: "音源も同期する"
                        checked: controller.syncsAudio
                        onToggled: controller.syncsAudio = checked
                    }
                }
            }
            SectionText {
                objectName: "footer"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: controller.footerText
            }

            Section {
                objectName: "statusSection"
                visible: controller.isEnabled
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true

                        Label { text: "状態"; color: Theme.ink; font.family: Theme.fontFamily }
                        Item { Layout.fillWidth: true }
                        RowLayout {
                            spacing: 6
                            visible: !controller.showsMessage

                            BusyIndicator {
                                objectName: "syncingIndicator"
                                visible: controller.isSyncing
                                running: visible
                                implicitWidth: 18
                                implicitHeight: 18
                            }
                            Label {
                                objectName: "stateLabel"
                                text: controller.stateText
                                color: Theme.muted
                                font.family: Theme.fontFamily
                            }
                        }
                        Label {
                            objectName: "stateMessage"
                            visible: controller.showsMessage
                            Layout.maximumWidth: view.width * 0.6
                            text: controller.stateText
                            color: Theme.accent
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignRight
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    RowLayout {
                        objectName: "lastSyncedRow"
                        Layout.fillWidth: true
                        visible: controller.lastSyncedText !== ""

                        Label { text: "最終同期"; color: Theme.ink; font.family: Theme.fontFamily }
                        Item { Layout.fillWidth: true }
                        Label { text: controller.lastSyncedText; color: Theme.muted; font.family: Theme.fontFamily }
                    }
                    Button {
                        objectName: "syncNowButton"
                        text: "今すぐ同期"
                        enabled: !controller.isSyncing
                        onClicked: controller.syncNow()
                    }
                    Label {
                        objectName: "audioUploadLabel"
                        visible: text !== ""
                        text: controller.audioUploadText
                        color: Theme.muted
                        font.family: Theme.fontFamily
                    }
                    Label {
                        objectName: "waitingLabel"
                        visible: controller.waitingCount >= 1
                        text: "音源待ちの曲: " + controller.waitingCount + "曲"
                        color: Theme.muted
                        font.family: Theme.fontFamily
                    }
                }
            }

            Section {
                objectName: "resetSection"
                visible: controller.isEnabled
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                Button {
                    objectName: "resetButton"
                    text: "同期状態をリセット"
                    palette.buttonText: Theme.accent
                    onClicked: resetDialog.open()
                }
            }
            SectionText {
                visible: controller.isEnabled
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: "同期サーバーを変えた場合や、同期がうまくいかない場合に使います。曲は消えません。次の同期でサーバー上のデータを最初から取り直します。"
            }

            SectionText { text: "同期サーバー"; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 8 }
            Section {
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                ColumnLayout {
                    anchors.fill: parent

                    TextField {
                        id: serverField

                        objectName: "serverField"
                        Layout.fillWidth: true
                        placeholderText: "sqlite:///home/… または postgresql://…"
                        text: controller.server
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                        onEditingFinished: controller.server = text
                    }
                    TextField {
                        id: passwordField

                        objectName: "passwordField"
                        Layout.fillWidth: true
                        placeholderText: "パスワード（キーリングに保存）"
                        echoMode: TextInput.Password
                        onAccepted: {
                            controller.storePassword(text)
                            text = ""
                        }
                    }
                    SectionText {
                        objectName: "connectionLabel"
                        visible: text !== ""
                        text: controller.connectionText
                    }
                    SectionText {
                        objectName: "passwordMessage"
                        visible: text !== ""
                        text: controller.passwordMessage
                    }
                }
            }
            SectionText {
                objectName: "serverHint"
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                text: controller.server === ""
                      ? "同期するには、ここに同期サーバーのURIを入れてください（同じパソコンなら sqlite:///ファイルのパス、サーバーなら postgresql://ホスト/データベース）。"
                      : "パスワードはデスクトップのキーリングにだけ保存されます。"
            }
        }
    }

    Dialog {
        id: resetDialog

        objectName: "resetDialog"
        anchors.centerIn: parent
        modal: true
        title: "同期状態をリセットしますか？"

        Label {
            text: "ローカルの曲やプレイリストは消えません。"
            font.family: Theme.fontFamily
        }

        footer: DialogButtonBox {
            Button {
                objectName: "confirmResetButton"
                text: "リセット"
                palette.buttonText: Theme.accent
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole // qmllint disable type
                onClicked: {
                    controller.resetSyncState()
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
