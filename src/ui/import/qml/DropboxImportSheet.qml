import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Import

// Dropbox one folder at a time: a sign-in prompt while signed out, then sub-folders and audio
// files; a tapped file is downloaded into the library and the sheet closes.
Popup {
    id: sheet

    property alias library: browser.library
    readonly property alias browser: browser

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 48)
    height: Math.min(560, parent.height - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    Component.onCompleted: open()
    onClosed: browser.cancelSignIn()

    DropboxBrowser {
        id: browser

        onImported: sheet.close()
    }

    background: Rectangle {
        color: Theme.paper
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 8
    }

    contentItem: ColumnLayout {
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48

            Button {
                objectName: "closeButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "閉じる"
                onClicked: sheet.close()
            }
            Label {
                anchors.centerIn: parent
                text: "Dropbox"
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
            Button {
                objectName: "signOutButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: browser.isAuthenticated
                flat: true
                text: "サインアウト"
                onClicked: browser.signOut()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: !browser.isReady
                visible: running
            }

            Column {
                objectName: "signInPrompt"
                anchors.centerIn: parent
                spacing: 16
                visible: browser.isReady && !browser.isAuthenticated

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: browser.isSigningIn ? "ブラウザでサインインを続けてください" : "Dropboxにサインインしてください"
                    color: Theme.ink
                    font.pixelSize: 14
                    font.bold: true
                }
                Button {
                    objectName: "signInButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !browser.isSigningIn
                    leftPadding: 24
                    rightPadding: 24
                    topPadding: 12
                    bottomPadding: 12
                    onClicked: browser.signIn()
                    contentItem: Label {
                        text: "サインイン"
                        color: Theme.paper
                        font.pixelSize: 14
                        font.weight: Font.Black
                    }
                    background: Rectangle { color: Theme.accent }
                }
                // Closing this wait is how a learner gives up on the browser.
                Button {
                    objectName: "cancelSignInButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: browser.isSigningIn
                    flat: true
                    text: "キャンセル"
                    onClicked: browser.cancelSignIn()
                }
            }

            ListView {
                id: entryList

                objectName: "entryList"
                anchors.fill: parent
                visible: browser.isAuthenticated
                clip: true
                model: browser.entries
                spacing: 2
                ScrollBar.vertical: ScrollBar {}

                header: ItemDelegate {
                    objectName: "upRow"
                    width: entryList.width
                    visible: browser.canGoUp
                    height: visible ? implicitHeight : 0
                    text: "上の階層へ"
                    icon.name: SystemIcons.name("arrow.up")
                    icon.color: Theme.ink
                    onClicked: browser.goUp()
                }

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property var modelData

                    objectName: "entryRow_" + index
                    width: entryList.width
                    enabled: browser.importingEntryID === ""
                    onClicked: browser.activate(index)

                    contentItem: RowLayout {
                        spacing: 10

                        IconImage {
                            name: SystemIcons.name(row.modelData.isFolder ? "folder.fill" : "music.note")
                            color: row.modelData.isFolder ? Theme.muted : Theme.accent
                            sourceSize.width: 18; sourceSize.height: 18
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            color: Theme.ink
                            elide: Text.ElideRight
                        }
                        BusyIndicator {
                            objectName: "importingIndicator"
                            visible: browser.importingEntryID === row.modelData.entryID
                            running: visible
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                    }
                }
            }

            BusyIndicator {
                anchors.centerIn: parent
                running: browser.isLoading
                visible: running
            }
        }
    }

    AlertDialog {
        objectName: "errorAlert"
        title: "エラー"
        message: browser.errorMessage
        visible: browser.errorMessage !== ""
        onDismissed: browser.clearError()
    }
}
