import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Playback

// The video player: pushed on a tab's stack with `library` and `trackID`. Plays while shown;
// leaving (or hiding its tab) stops and releases the player, and coming back starts anew.
Page {
    id: view

    property Library library
    property string trackID
    property alias videoOutput: session.videoOutput
    readonly property alias session: session
    // Out of sight once popped or pushed over, or while its tab is hidden.
    readonly property bool isShown: visible && (StackView.status === StackView.Active || StackView.view === null)

    background: Rectangle { color: Theme.paper }
    font.family: Theme.fontFamily

    header: NavigationBar { page: view }

    MacCommandListener { name: "MacCommand.togglePlayback"; enabled: view.isShown; onPosted: session.togglePlayback() }
    MacCommandListener { name: "MacCommand.holdToPlay"; enabled: view.isShown; onPosted: session.play() }
    MacCommandListener { name: "MacCommand.holdToPlay.released"; enabled: view.isShown; onPosted: session.pause() }
    MacCommandListener { name: "MacCommand.seekForward"; enabled: view.isShown; onPosted: session.seekBy(5) }
    MacCommandListener { name: "MacCommand.seekBackward"; enabled: view.isShown; onPosted: session.seekBy(-5) }
    MacCommandListener { name: "MacCommand.restartLoop"; enabled: view.isShown; onPosted: session.restartLoop() }
    MacCommandListener { name: "MacCommand.setLoopStart"; enabled: view.isShown; onPosted: session.setA() }
    MacCommandListener { name: "MacCommand.setLoopEnd"; enabled: view.isShown; onPosted: session.setB() }
    MacCommandListener { name: "MacCommand.toggleLoop"; enabled: view.isShown; onPosted: session.toggleLoop() }
    MacCommandListener { name: "MacCommand.speedUp"; enabled: view.isShown; onPosted: session.stepSpeed(0.05) }
    MacCommandListener { name: "MacCommand.speedDown"; enabled: view.isShown; onPosted: session.stepSpeed(-0.05) }
    // The video keeps its pitch: the pitch commands have nothing to act on here.

    VideoPlayerSession {
        id: session

        library: view.library
        trackID: view.trackID
        isShown: view.isShown
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "videoArea"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(width * 9 / 16, view.height * 0.55)
            color: "black"

            MpvVideoItem {
                id: picture

                objectName: "picture"
                anchors.centerIn: parent
                height: Math.min(parent.height, parent.width * 9 / 16)
                width: height * 16 / 9
                session: session
                visible: session.hasPlayer
            }

            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                running: !session.hasPlayer
                visible: running
                palette.dark: "white"
            }
        }

        // The transport the platform's own video view would bring.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            enabled: session.hasPlayer

            ToolButton {
                objectName: "playPauseButton"
                icon.name: SystemIcons.name(session.isPaused ? "play.fill" : "pause.fill")
                icon.color: Theme.ink
                Accessible.name: session.isPaused ? "再生" : "一時停止"
                onClicked: session.togglePlayback()
            }
            Slider {
                objectName: "progress"
                Layout.fillWidth: true
                palette.dark: Theme.ink
                from: 0
                to: Math.max(0.1, session.duration)
                value: session.currentTime
                onMoved: session.seek(value)
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: parent.width
                spacing: 18

                Item { Layout.preferredHeight: 2 }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 6

                    Label {
                        objectName: "titleText"
                        Layout.fillWidth: true
                        text: session.title
                        color: Theme.ink
                        font.pixelSize: 22
                        font.weight: Font.Black
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "timeText"
                        text: session.timeText
                        color: Theme.muted
                        font.family: "monospace"
                        font.pixelSize: 11
                        font.bold: true
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "速度"; color: Theme.muted; font.pixelSize: 10; font.weight: Font.Black }
                        Item { Layout.fillWidth: true }
                        Label { objectName: "rateText"; text: session.rateText; color: Theme.ink; font.pixelSize: 18; font.weight: Font.Black }
                    }
                    Flickable {
                        Layout.fillWidth: true
                        Layout.preferredHeight: speedRow.implicitHeight
                        contentWidth: speedRow.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Row {
                            id: speedRow

                            spacing: 8

                            Repeater {
                                model: session.speedChips

                                VideoChip {
                                    required property var modelData
                                    required property int index

                                    objectName: "speedChip_" + index
                                    text: session.speedLabel(modelData)
                                    selected: Math.abs(session.rate - modelData) < 1e-6
                                    onClicked: session.chooseSpeed(modelData)
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "音の高さは変わりません（速度だけが変わります）。"
                        color: Theme.muted
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 10

                    Label { text: "ABループ"; color: Theme.muted; font.pixelSize: 10; font.weight: Font.Black }
                    Row {
                        spacing: 8

                        VideoChip {
                            objectName: "aChip"
                            text: session.aLabel
                            selected: session.hasLoopStart
                            onClicked: session.setA()
                        }
                        VideoChip {
                            objectName: "bChip"
                            text: session.bLabel
                            selected: session.hasLoopEnd
                            onClicked: session.setB()
                        }
                        VideoChip {
                            objectName: "clearChip"
                            visible: session.hasLoopStart || session.hasLoopEnd
                            text: "解除"
                            onClicked: session.clearLoop()
                        }
                    }
                }

                Label {
                    objectName: "toolsNote"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: "EQ・ボーカルキャンセルなどの耳コピツールは、音声として取り込んだ曲でだけ使えます。動画から音を取り出したいときは、ライブラリの「曲を追加 → 動画から音声を抽出」を使ってください。"
                    color: Theme.muted
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }

                Item { Layout.preferredHeight: 2 }
            }
        }
    }

    // Fills the page so the alert is sized by it.
    Loader {
        anchors.fill: parent
        active: session.loadError !== ""
        sourceComponent: AlertDialog {
            objectName: "loadErrorAlert"
            title: "読み込みに失敗しました"
            message: session.loadError
            Component.onCompleted: open()
            onDismissed: session.clearLoadError()
        }
    }
}
