import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Import

// The songs of the music folder, searchable, several ticked at once. "追加" hands the ticked
// songs over with `pick`; "キャンセル" or Escape gives `cancel`. The owner closes the sheet.
Popup {
    id: sheet

    readonly property alias picker: picker
    property alias folder: picker.folder

    signal pick(var songs)
    signal cancel()

    parent: Overlay.overlay
    anchors.centerIn: parent
    // The overlay goes before the sheet when its loader lets it go.
    width: parent ? parent.width - 48 : 0
    height: parent ? parent.height - 48 : 0
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    Component.onCompleted: open()

    MusicCollectionPicker {
        id: picker
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: sheet.opened
        onActivated: sheet.cancel()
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
                objectName: "cancelButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "キャンセル"
                onClicked: sheet.cancel()
            }
            Label {
                anchors.centerIn: parent
                text: "ミュージックフォルダ"
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
            Button {
                objectName: "addButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                enabled: picker.selectedCount > 0
                text: picker.selectedCount > 0 ? "追加（" + picker.selectedCount + "）" : "追加"
                onClicked: sheet.pick(picker.pickedSongs())
            }
        }

        Label {
            objectName: "folderLabel"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 6
            text: picker.folder
            color: Theme.muted
            font.pixelSize: 11
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignHCenter
        }

        TextField {
            id: searchField

            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            placeholderText: "曲名・アーティスト・アルバムで検索"
            onTextChanged: picker.query = text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: picker.isScanning && picker.songCount === 0
                visible: running
            }

            ContentUnavailable {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: parent.width
                visible: !picker.isScanning && picker.songCount === 0
                title: picker.folderMissing ? "ミュージックフォルダがありません" : "曲がありません"
                systemImage: "music.note.list"
                description: picker.folderMissing ? "「" + picker.folder + "」が見つかりません"
                                                  : (searchField.text !== "" ? "検索に合う曲がありません"
                                                                             : "「" + picker.folder + "」に音声ファイルがありません")
            }

            ListView {
                id: songList

                objectName: "songList"
                anchors.fill: parent
                clip: true
                model: picker.rows
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property musicCollectionPickerRow modelData

                    objectName: "songRow_" + index
                    width: songList.width
                    highlighted: row.modelData.isSelected
                    onClicked: picker.toggle(row.modelData.path)

                    contentItem: RowLayout {
                        spacing: 10

                        IconImage {
                            name: SystemIcons.name(row.modelData.isSelected ? "checkmark.circle.fill" : "circle")
                            color: row.modelData.isSelected ? Theme.accent : Theme.muted
                            sourceSize.width: 20; sourceSize.height: 20
                        }
                        Column {
                            Layout.fillWidth: true

                            Label {
                                width: parent.width
                                text: row.modelData.title
                                color: Theme.ink
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                width: parent.width
                                text: row.modelData.artist !== "" && row.modelData.album !== ""
                                      ? row.modelData.artist + "・" + row.modelData.album
                                      : row.modelData.artist + row.modelData.album
                                visible: text !== ""
                                color: Theme.muted
                                font.pixelSize: 11
                                elide: Text.ElideRight
                            }
                        }
                        Label {
                            text: row.modelData.durationText
                            color: Theme.muted
                            font.pixelSize: 11
                            font.family: "monospace"
                        }
                    }
                }
            }
        }
    }
}
