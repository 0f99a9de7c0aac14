import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Karvel.Ui

// Offers one file to the user: save a copy elsewhere, show it in the file manager, or put
// it on the clipboard for pasting into another application. Reports nothing back.
Dialog {
    id: sheet

    property url url
    readonly property string fileName: ShareFileActions.fileName(url)
    // Set after a successful clipboard copy so the user sees that something happened.
    property bool isCopiedToClipboard: false
    property string saveError: ""
    readonly property alias failureAlert: failureAlert

    // Copies the file to `destination`; a failure is shown in an alert.
    function saveTo(destination) {
        saveError = ShareFileActions.saveCopy(url, destination)
        if (saveError !== "")
            failureAlert.open()
    }

    title: "共有"
    modal: true
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    onAboutToShow: isCopiedToClipboard = false

    header: Label {
        text: sheet.title
        color: Theme.ink
        font.bold: true
        font.pixelSize: 16
        padding: 16
        bottomPadding: 4
    }

    footer: Pane {
        background: null

        Button {
            objectName: "closeButton"
            anchors.right: parent.right
            text: "閉じる"
            onClicked: sheet.close()
        }
    }

    background: Rectangle {
        color: Theme.card
        border.color: Theme.ink
        border.width: 1.5
        radius: 4
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: sheet.fileName
            color: Theme.ink
            font.bold: true
            elide: Text.ElideMiddle
        }

        Button {
            Layout.fillWidth: true
            text: "名前を付けて保存…"
            icon.name: "document-save-as-symbolic"
            icon.color: Theme.ink
            onClicked: saveDialog.open()
        }

        Button {
            Layout.fillWidth: true
            text: "フォルダを開く"
            icon.name: SystemIcons.name("folder")
            icon.color: Theme.ink
            onClicked: ShareFileActions.openContainingFolder(sheet.url)
        }

        Button {
            Layout.fillWidth: true
            text: "クリップボードにコピー"
            icon.name: "edit-copy-symbolic"
            icon.color: Theme.ink
            onClicked: {
                ShareFileActions.copyToClipboard(sheet.url)
                sheet.isCopiedToClipboard = true
            }
        }

        Label {
            Layout.fillWidth: true
            visible: sheet.isCopiedToClipboard
            text: "クリップボードにコピーしました"
            color: Theme.muted
            font.pixelSize: 12
        }
    }

    FileDialog {
        id: saveDialog

        title: "名前を付けて保存"
        fileMode: FileDialog.SaveFile
        selectedFile: ShareFileActions.suggestedSaveUrl(sheet.url)
        onAccepted: sheet.saveTo(selectedFile)
    }

    Dialog {
        id: failureAlert

        title: "保存に失敗しました"
        modal: true
        anchors.centerIn: parent
        width: Math.min(360, sheet.width)
        standardButtons: Dialog.Ok
        onClosed: sheet.saveError = ""

        Label {
            anchors.left: parent.left
            anchors.right: parent.right
            text: sheet.saveError
            wrapMode: Text.Wrap
        }
    }
}
