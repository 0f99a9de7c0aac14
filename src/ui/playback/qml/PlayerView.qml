import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Playback

// The player: pushed on a tab's stack with `library`, a PlaybackRequest as `request` and, to keep
// each song's loops, markers and settings, `practice`.
Page {
    id: view

    property Library library
    property PracticeMemory practice
    property var request
    readonly property PlayerSession session: PlayerRoute.makeSession(library, practice, request, view)
    readonly property PlaybackEngine engine: session ? session.engine : null
    readonly property var speedChips: [0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4]
    readonly property var bandLabels: ["32", "64", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]
    // Out of sight once popped or pushed over, or while its tab is hidden.
    readonly property bool isShown: visible && (StackView.status === StackView.Active || StackView.view === null)

    // The window answers with the track editor (the player does not know the library screens).
    signal editTrackRequested(string trackID)

    background: PageBackground {}
    font.family: Theme.fontFamily

    header: NavigationBar { page: view }

    Binding { target: view.session; property: "isShown"; value: view.isShown; when: view.session !== null }

    MacCommandListener { name: "MacCommand.togglePlayback"; enabled: view.isShown; onPosted: view.session.queue.togglePlayback() }
    MacCommandListener { name: "MacCommand.nextTrack"; enabled: view.isShown; onPosted: view.session.queue.playNext() }
    MacCommandListener { name: "MacCommand.previousTrack"; enabled: view.isShown; onPosted: view.session.queue.playPrevious() }
    MacCommandListener { name: "MacCommand.seekForward"; enabled: view.isShown; onPosted: view.session.queue.seekForward() }
    MacCommandListener { name: "MacCommand.seekBackward"; enabled: view.isShown; onPosted: view.session.queue.seekBackward() }
    // The loop on the song's bars: Shift with the arrows, beside the plain arrows' 5 s seeks.
    Shortcut { sequence: "Shift+Left"; enabled: view.isShown && view.session !== null; onActivated: view.session.song.moveLoopByBars(-1) }
    Shortcut { sequence: "Shift+Right"; enabled: view.isShown && view.session !== null; onActivated: view.session.song.moveLoopByBars(1) }
    Shortcut { sequence: "Shift+Down"; enabled: view.isShown && view.session !== null; onActivated: view.session.song.halveLoop() }
    Shortcut { sequence: "Shift+Up"; enabled: view.isShown && view.session !== null; onActivated: view.session.song.doubleLoop() }

    MacCommandListener { name: "MacCommand.holdToPlay"; enabled: view.isShown; onPosted: view.engine.play() }
    MacCommandListener { name: "MacCommand.holdToPlay.released"; enabled: view.isShown; onPosted: view.engine.pause() }
    MacCommandListener { name: "MacCommand.restartLoop"; enabled: view.isShown; onPosted: view.restartLoop() }
    MacCommandListener { name: "MacCommand.setLoopStart"; enabled: view.isShown; onPosted: view.session.abLoop.setA() }
    MacCommandListener { name: "MacCommand.setLoopEnd"; enabled: view.isShown; onPosted: view.session.abLoop.setB() }
    MacCommandListener { name: "MacCommand.toggleLoop"; enabled: view.isShown; onPosted: view.toggleLoop() }
    MacCommandListener { name: "MacCommand.nextSavedLoop"; enabled: view.isShown; onPosted: view.session.savedLoops.applyNext() }
    MacCommandListener { name: "MacCommand.previousSavedLoop"; enabled: view.isShown; onPosted: view.session.savedLoops.applyPrevious() }
    MacCommandListener { name: "MacCommand.addMarker"; enabled: view.isShown; onPosted: view.session.markers.addAtPlayhead() }
    MacCommandListener { name: "MacCommand.nextMarker"; enabled: view.isShown; onPosted: view.session.markers.jumpToNext() }
    MacCommandListener { name: "MacCommand.previousMarker"; enabled: view.isShown; onPosted: view.session.markers.jumpToPrevious() }
    MacCommandListener { name: "MacCommand.speedUp"; enabled: view.isShown; onPosted: view.stepRate(0.05) }
    MacCommandListener { name: "MacCommand.speedDown"; enabled: view.isShown; onPosted: view.stepRate(-0.05) }
    MacCommandListener { name: "MacCommand.pitchUp"; enabled: view.isShown; onPosted: view.stepPitch(1) }
    MacCommandListener { name: "MacCommand.pitchDown"; enabled: view.isShown; onPosted: view.stepPitch(-1) }

    // The loop "loop on/off" turned off, to turn on again.
    property var loopTurnedOff: null

    function restartLoop() {
        view.engine.seek(view.session.abLoop.hasLoop ? view.engine.loopStart : 0)
    }

    function toggleLoop() {
        if (view.session.abLoop.hasLoop) {
            view.loopTurnedOff = { start: view.engine.loopStart, end: view.engine.loopEnd }
            view.session.abLoop.clear()
        } else if (view.loopTurnedOff !== null) {
            view.engine.loopStart = view.loopTurnedOff.start
            view.engine.loopEnd = view.loopTurnedOff.end
            view.loopTurnedOff = null
        }
    }

    // In the range the speed chips offer.
    function stepRate(step) {
        view.session.setRate(Math.min(4, Math.max(0.5, Math.round((view.engine.rate + step) * 100) / 100)))
    }

    function stepPitch(step) {
        view.session.setPitchSemitones(Math.min(12, Math.max(-12, Math.round(view.engine.pitchSemitones) + step)))
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        visible: view.session !== null
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: column

            width: flick.width
            spacing: 0

            // Grows with the banner's lean, so its low end (half the lean below the centre) stays
            // within the title's top margin.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(84, nowPlayingBanner.leanHeight - 2 * 14)
                TornBanner {
                    id: nowPlayingBanner
                    objectName: "nowPlayingBanner"
                    anchors.centerIn: parent
                    width: parent.width + 48
                    height: 96
                    rotation: -2
                    color: Theme.ink
                }
                Text {
                    anchors.centerIn: parent
                    text: "NOW PLAYING"
                    color: Theme.paper
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.letterSpacing: 2
                    transform: Shear { angle: 8 }
                }
            }

            // A positioner, not nested layouts: with the wrapping title the outer layout kept a
            // stale header height and the artist line landed on the progress slider.
            Item {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 14
                implicitHeight: Math.max(header.implicitHeight, editButton.implicitHeight)

                Column {
                    id: header
                    width: parent.width - editButton.width - 8
                    spacing: 8
                    Text {
                        objectName: "title"
                        width: parent.width
                        text: view.session ? view.session.queue.title : ""
                        color: Theme.ink
                        font.pixelSize: 28
                        font.weight: Font.Black
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        transform: Shear { angle: 6 }
                    }
                    Text {
                        objectName: "artist"
                        width: parent.width
                        visible: text !== ""
                        text: view.session ? view.session.queue.artist : ""
                        color: Theme.muted
                        font.pixelSize: 13
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "queuePosition"
                        visible: text !== ""
                        text: view.session ? view.session.queue.positionText : ""
                        color: Theme.paper
                        font.pixelSize: 12
                        font.bold: true
                        leftPadding: 8; rightPadding: 8; topPadding: 2; bottomPadding: 2
                        background: Rectangle { color: Theme.accent }
                    }
                }
                IconButton {
                    id: editButton
                    objectName: "editButton"
                    anchors.right: parent.right
                    icon.name: SystemIcons.name("pencil.circle.fill")
                    icon.color: Theme.muted
                    icon.width: 22; icon.height: 22
                    onClicked: view.editTrackRequested(view.session.queue.currentTrackID)
                }
            }

            // Said briefly when the song's remembered settings came back, with the way back.
            Rectangle {
                objectName: "restoredNotice"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 12
                visible: view.session !== null && view.session.songSettings.wasRestored
                implicitHeight: noticeRow.implicitHeight + 16
                radius: 4
                color: Theme.ink
                Timer {
                    running: parent.visible
                    interval: 8000
                    onTriggered: view.session.songSettings.dismissNotice()
                }
                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.leftMargin: 12
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: "前回の設定を復元しました"
                        color: Theme.paper
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Button {
                        objectName: "resetToDefaults"
                        text: "初期設定に戻す"
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        onClicked: view.session.songSettings.resetToDefaults()
                    }
                    Button {
                        id: dismissNotice
                        objectName: "dismissNotice"
                        text: "閉じる"
                        flat: true
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        contentItem: Text { text: dismissNotice.text; font: dismissNotice.font; color: Theme.paper }
                        onClicked: view.session.songSettings.dismissNotice()
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 20
                spacing: 8
                Slider {
                    id: progressSlider
                    objectName: "progress"
                    Layout.fillWidth: true
                    palette.dark: Theme.ink
                    from: 0
                    to: Math.max(0.1, view.engine ? view.engine.duration : 0)
                    value: view.engine ? view.engine.currentTime : 0
                    onMoved: view.session.queue.seek(value)
                    // The markers along the groove; reversed, the music runs from right to left.
                    MarkerTicks {
                        objectName: "markerTicks"
                        x: progressSlider.leftPadding
                        y: progressSlider.height - height
                        width: progressSlider.availableWidth
                        height: 6
                        color: Theme.ink
                        fractions: view.session ? view.session.markers.fractions : []
                        isMirrored: view.engine !== null && view.engine.isReversed
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: PlayerText.time(view.engine ? view.engine.currentTime : 0); color: Theme.muted; font.family: "monospace"; font.pixelSize: 11; font.bold: true }
                    Text {
                        objectName: "drillStatus"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: view.session ? view.session.drill.status : ""
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.bold: true
                    }
                    Text { text: PlayerText.time(view.engine ? view.engine.duration : 0); color: Theme.muted; font.family: "monospace"; font.pixelSize: 11; font.bold: true }
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: running
                    running: view.session !== null && view.session.queue.isLoading
                }
                // The rest of the song decodes while it already plays; nothing waits for it.
                RowLayout {
                    objectName: "decodingProgress"
                    Layout.fillWidth: true
                    // Its room stays, so the buttons below never move under the pointer.
                    opacity: view.engine !== null && view.engine.isLoading && !(view.session && view.session.queue.isLoading) ? 1 : 0
                    spacing: 8
                    Text { text: "読み込み中"; color: Theme.muted; font.pixelSize: 11 }
                    ProgressBar {
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: view.engine ? view.engine.loadProgress : 0
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 4
                spacing: 22
                IconButton {
                    objectName: "shuffle"
                    enabled: view.session !== null && view.session.queue.canShuffle
                    icon.name: SystemIcons.name("shuffle")
                    icon.color: view.session && view.session.queue.isShuffled ? Theme.accent : Theme.muted
                    onClicked: view.session.queue.toggleShuffle()
                }
                IconButton {
                    icon.name: SystemIcons.name("backward.end.fill")
                    icon.color: Theme.ink
                    onClicked: view.session.queue.playPrevious()
                }
                RoundButton {
                    objectName: "playPause"
                    readonly property bool isPlaying: view.engine !== null && view.engine.isPlaying
                    implicitWidth: 60; implicitHeight: 60
                    icon.name: SystemIcons.name(isPlaying ? "pause.fill" : "play.fill")
                    icon.color: Theme.paper
                    Accessible.name: isPlaying ? "一時停止" : "再生"
                    background: Rectangle { radius: 30; color: Theme.accent; border.color: Theme.ink; border.width: 2 }
                    onClicked: view.session.queue.togglePlayback()
                }
                IconButton {
                    icon.name: SystemIcons.name("forward.end.fill")
                    icon.color: Theme.ink
                    onClicked: view.session.queue.playNext()
                }
                IconButton {
                    objectName: "repeat"
                    readonly property int mode: view.session ? view.session.queue.repeatMode : 0
                    icon.name: SystemIcons.name(mode === 2 ? "repeat.1" : "repeat")
                    icon.color: mode === 0 ? Theme.muted : Theme.accent
                    onClicked: view.session.queue.cycleRepeatMode()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 20
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ValuePanel {
                        objectName: "speedPanel"
                        label: "速度"
                        valueText: PlayerText.speed(view.engine ? view.engine.rate : 1)
                        from: 0.25; to: 4
                        value: view.engine ? view.engine.rate : 1
                        onMoved: v => view.session.setRate(v)
                        onReset: view.session.setRate(1)
                    }
                    ValuePanel {
                        objectName: "pitchPanel"
                        detail: view.session ? view.session.song.shiftedKeyText : ""
                        label: "ピッチ"
                        valueText: PlayerText.pitch(view.engine ? view.engine.pitchSemitones : 0)
                        from: -12; to: 12
                        value: view.engine ? view.engine.pitchSemitones : 0
                        onMoved: v => view.session.setPitchSemitones(v)
                        onReset: view.session.setPitchSemitones(0)
                    }
                }
                RowLayout {
                    objectName: "songFacts"
                    Layout.fillWidth: true
                    spacing: 12
                    visible: view.session !== null && view.session.song.isAnalysed
                    Text { objectName: "tempo"; text: view.session ? view.session.song.tempoText : ""; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
                    Text { objectName: "key"; text: view.session ? view.session.song.keyText : ""; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "alignToA440"
                        visible: view.session !== null && view.session.song.offersA440
                        text: "A440に合わせる"
                        flat: true
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.bold: true
                        onClicked: view.session.song.alignToA440()
                    }
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: speedRow.implicitHeight
                    contentWidth: speedRow.implicitWidth
                    clip: true
                    Row {
                        id: speedRow
                        objectName: "speedChips"
                        spacing: 8
                        Repeater {
                            model: view.speedChips
                            PillChip {
                                required property int index
                                required property real modelData
                                objectName: "speedChip_" + index
                                text: PlayerText.speedChip(modelData)
                                selected: view.engine !== null && view.engine.rate === modelData
                                onClicked: view.session.setRate(modelData)
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 22
                spacing: 8
                visible: view.session !== null && view.session.queue.hasLyrics
                Text { text: "歌詞"; color: Theme.ink; font.pixelSize: 13; font.bold: true }
                LyricsView {
                    id: lyricsView
                    objectName: "lyrics"
                    Layout.fillWidth: true
                    lrc: view.session ? view.session.queue.lyricsLRC : ""
                    currentTime: view.engine ? view.engine.currentTime : 0
                    onLoopLineRequested: index => view.session.drill.loopLine(lyricsView.lyrics.starts, index)
                    onLineDrillRequested: index => view.session.drill.drillLineByLine(lyricsView.lyrics.starts, index)
                }
            }

            Button {
                id: toolsHeader
                objectName: "toolsHeader"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 22
                readonly property bool isOpen: view.session !== null && view.session.proToolsExpanded
                leftPadding: 16; rightPadding: 16; topPadding: 12; bottomPadding: 12
                contentItem: RowLayout {
                    spacing: 8
                    IconImage { name: SystemIcons.name("waveform.badge.magnifyingglass"); color: Theme.paper; sourceSize.width: 16; sourceSize.height: 16 }
                    Text { objectName: "toolsHeaderText"; text: toolsHeader.isOpen ? "耳コピツールを閉じる" : "耳コピツールを開く"; color: Theme.paper; font.pixelSize: 12; font.weight: Font.Black }
                    Item { Layout.fillWidth: true }
                    IconImage { name: SystemIcons.name(toolsHeader.isOpen ? "chevron.up" : "chevron.down"); color: Theme.paper; sourceSize.width: 14; sourceSize.height: 14 }
                }
                background: Rectangle { color: Theme.ink; radius: 4 }
                onClicked: view.session.toggleProTools()
            }

            ToolsPanel {
                objectName: "toolsPanel"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 22
                opacity: view.session !== null && view.session.proToolsExpanded ? 1 : 0
                visible: opacity > 0
                session: view.session
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                bandLabels: view.bandLabels
            }
        }
    }

    // Made for each error, so a second error opens the alert again.
    Loader {
        active: view.session !== null && view.session.queue.loadError !== ""
        sourceComponent: AlertDialog {
            objectName: "loadErrorAlert"
            title: "読み込みに失敗しました"
            message: view.session.queue.loadError
            Component.onCompleted: open()
            onDismissed: view.session.queue.clearLoadError()
        }
    }

    // The practice files could not be written: the change did not stay.
    Loader {
        id: practiceSaveError
        readonly property string error: !view.session ? ""
                                        : view.session.savedLoops.saveError || view.session.markers.saveError
                                          || view.session.songSettings.saveError || view.session.drillOptions.saveError
                                          || (view.session.practiceLog ? view.session.practiceLog.saveError : "")
        active: error !== ""
        sourceComponent: AlertDialog {
            objectName: "practiceSaveErrorAlert"
            title: "保存に失敗しました"
            message: practiceSaveError.error
            Component.onCompleted: open()
            onDismissed: {
                view.session.savedLoops.clearSaveError()
                view.session.markers.clearSaveError()
                view.session.songSettings.clearSaveError()
                view.session.drillOptions.clearSaveError()
                if (view.session.practiceLog)
                    view.session.practiceLog.clearSaveError()
            }
        }
    }

    Loader {
        active: view.session !== null && view.session.trim.error !== ""
        sourceComponent: AlertDialog {
            objectName: "exportErrorAlert"
            title: "書き出しに失敗しました"
            message: view.session.trim.error
            Component.onCompleted: open()
            onDismissed: view.session.trim.clearError()
        }
    }

    Loader {
        active: view.session !== null && view.session.trim.addedNotice !== ""
        sourceComponent: AlertDialog {
            objectName: "trimAddedAlert"
            title: "ライブラリに追加しました"
            message: view.session.trim.addedNotice
            Component.onCompleted: open()
            onDismissed: view.session.trim.clearAddedNotice()
        }
    }

    ActivityShareSheet {
        url: view.session ? view.session.trim.shareURL : ""
        visible: view.session !== null && String(view.session.trim.shareURL) !== ""
        onClosed: view.session.trim.clearShareURL()
    }
}
