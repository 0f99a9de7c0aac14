import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Library

// Title, artist and lyrics of one track. "保存" writes title and artist; lyrics are loaded
// and deleted in the library at once, so "キャンセル" keeps them.
Popup {
    id: sheet

    property alias library: editor.library
    property alias trackID: editor.trackID
    readonly property alias editor: editor
    // Made on first use, see LyricsFileDialog.
    property LyricsFileDialog lyricsDialog: null
    readonly property alias saveButton: saveButton
    readonly property alias cancelButton: cancelButton
    readonly property alias titleField: titleField
    readonly property alias artistField: artistField

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent.width - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    Component.onCompleted: open()

    function chooseLyricsFile() {
        if (!lyricsDialog) {
            lyricsDialog = Qt.createComponent("LyricsFileDialog.qml").createObject(sheet)
            lyricsDialog.accepted.connect(() => editor.loadLyrics(lyricsDialog.file))
        }
        lyricsDialog.open()
    }

    TrackEditor {
        id: editor
    }

    background: Rectangle {
        color: Theme.paper
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 8
    }

    component SectionTitle: Label {
        color: Theme.muted
        font.pixelSize: 12
        font.bold: true
    }

    component FormButton: Button {
        id: formButton

        property color textColor: Theme.accent

        flat: true
        contentItem: Label {
            text: formButton.text
            color: formButton.enabled ? formButton.textColor : Theme.muted
            font.pixelSize: 14
            font.bold: true
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8

            FormButton {
                id: cancelButton

                text: "キャンセル"
                onClicked: sheet.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "曲を編集"
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
            FormButton {
                id: saveButton

                text: "保存"
                enabled: editor.canSave
                onClicked: {
                    if (editor.save())
                        sheet.close()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 6

            SectionTitle { text: "曲情報" }
            TextField {
                id: titleField

                Layout.fillWidth: true
                placeholderText: "タイトル"
                text: editor.title
                onTextChanged: editor.title = text
            }
            TextField {
                id: artistField

                Layout.fillWidth: true
                placeholderText: "アーティスト"
                text: editor.artist
                onTextChanged: editor.artist = text
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            spacing: 6

            SectionTitle { text: "歌詞（LRC）" }

            IconLabel {
                objectName: "lyricsSetLabel"
                visible: editor.hasLyrics
                spacing: 6
                icon.name: SystemIcons.name("checkmark.circle.fill")
                icon.color: Theme.accent
                icon.width: 16
                icon.height: 16
                text: "歌詞が設定されています"
                color: Theme.ink
                font.pixelSize: 14
            }
            FormButton {
                objectName: "deleteLyricsButton"
                visible: editor.hasLyrics
                text: "歌詞を削除"
                textColor: "#d0342c"
                onClicked: editor.deleteLyrics()
            }
            FormButton {
                objectName: "loadLyricsButton"
                text: editor.hasLyrics ? "LRCファイルを差し替える" : "LRCファイルを読み込む"
                onClicked: sheet.chooseLyricsFile()
            }
        }
    }

    AlertDialog {
        objectName: "lyricsErrorAlert"
        title: "歌詞の読み込みに失敗しました"
        message: editor.lyricsError
        visible: editor.lyricsError !== ""
        onDismissed: editor.clearLyricsError()
    }

    AlertDialog {
        objectName: "saveErrorAlert"
        title: "保存に失敗しました"
        message: editor.saveError
        visible: editor.saveError !== ""
        onDismissed: editor.clearSaveError()
    }
}
