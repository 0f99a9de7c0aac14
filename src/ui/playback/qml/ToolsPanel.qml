import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Playback

// The practice tools: effect switches, channel, reverb, echo, A-B loop, drill, saved loops, markers,
// export, EQ and waveform.
ColumnLayout {
    id: panel

    property PlayerSession session
    property var bandLabels: []
    readonly property PlaybackEngine engine: session ? session.engine : null

    spacing: 22

    ToggleRow {
        title: "ボーカルキャンセル"
        detail: "左右で共通する成分（センター定位のボーカル）を打ち消します"
        checked: panel.engine !== null && panel.engine.vocalCancelEnabled
        onToggled: on => panel.engine.vocalCancelEnabled = on
    }

    ColumnLayout {
        spacing: 8
        ToggleRow {
            title: "逆再生"
            detail: "曲を最後から最初に向かって再生します"
            checked: panel.engine !== null && panel.engine.isReversed
            onToggled: on => panel.engine.isReversed = on
        }
        ToggleRow {
            title: "ノーマライズ"
            detail: "音量のピークを基準に自動で音量を底上げします"
            checked: panel.engine !== null && panel.engine.isNormalized
            onToggled: on => panel.engine.isNormalized = on
        }
        Text { text: "チャンネル"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        RowLayout {
            spacing: 0
            Repeater {
                model: panel.session ? panel.session.channelModeNames : []
                BlockChip {
                    required property int index
                    required property string modelData
                    objectName: "channelChip_" + index
                    text: modelData
                    selected: panel.engine !== null && panel.engine.channelMode === index
                    onClicked: panel.engine.channelMode = index
                }
            }
        }
    }

    ColumnLayout {
        spacing: 8
        Text { text: "リバーブ"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: panel.session ? panel.session.reverbPresetNames : []
                PillChip {
                    required property int index
                    required property string modelData
                    objectName: "reverbChip_" + index
                    text: modelData
                    selected: panel.engine !== null && panel.engine.reverbPreset === index
                    onClicked: panel.engine.reverbPreset = index
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            visible: panel.engine !== null && panel.engine.reverbPreset !== 0
            Text { objectName: "reverbMixLabel"; text: "リバーブの量"; color: Theme.muted; font.family: Theme.fontFamily; font.pixelSize: 12; font.bold: true }
            Slider {
                objectName: "reverbMix"
                Layout.fillWidth: true
                palette.dark: Theme.accent
                from: 0; to: 100
                value: panel.engine ? panel.engine.reverbMix : 0
                onMoved: panel.engine.reverbMix = value
                Accessible.name: "リバーブの量"
            }
            Text { text: Math.round(panel.engine ? panel.engine.reverbMix : 0) + "%"; color: Theme.muted; font.family: "monospace"; font.pixelSize: 11; font.bold: true }
        }
    }

    ColumnLayout {
        spacing: 8
        ToggleRow {
            title: "エコー"
            detail: "遅延と反復で残響のような効果をつけます"
            checked: panel.engine !== null && panel.engine.echoEnabled
            onToggled: on => panel.engine.echoEnabled = on
        }
        Slider {
            Layout.fillWidth: true
            palette.dark: Theme.accent
            visible: panel.engine !== null && panel.engine.echoEnabled
            from: 0; to: 100
            value: panel.engine ? panel.engine.echoMix : 0
            onMoved: panel.engine.echoMix = value
        }
    }

    ColumnLayout {
        spacing: 8
        ToggleRow {
            objectName: "clickToggle"
            title: "クリック"
            detail: "曲の拍に合わせてクリック音を鳴らします（速度を変えても拍に沿います）"
            enabled: panel.session !== null && panel.session.song.isAnalysed
            checked: panel.engine !== null && panel.engine.clickEnabled
            onToggled: on => panel.engine.clickEnabled = on
        }
        Slider {
            objectName: "clickVolume"
            Layout.fillWidth: true
            palette.dark: Theme.accent
            visible: panel.engine !== null && panel.engine.clickEnabled
            Accessible.name: "クリックの音量"
            from: 0; to: 1
            value: panel.engine ? panel.engine.clickVolume : 0
            onMoved: panel.engine.clickVolume = value
        }
        Text { text: "拍子"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: ["4/4", "3/4", "6/8"]
                BlockChip {
                    required property int index
                    required property string modelData
                    objectName: "meter_" + index
                    text: modelData
                    selected: panel.session !== null && panel.session.song.meterIndex === index
                    onClicked: panel.session.song.setMeterIndex(index)
                }
            }
        }
    }

    ColumnLayout {
        spacing: 8
        Text { text: "ABループ"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BlockChip {
                objectName: "aChip"
                selected: true
                text: panel.session ? panel.session.abLoop.aLabel : ""
                onClicked: panel.session.abLoop.setA()
            }
            BlockChip {
                objectName: "bChip"
                text: panel.session ? panel.session.abLoop.bLabel : ""
                enabled: panel.session !== null && panel.session.abLoop.canSetEnd
                onClicked: panel.session.abLoop.setB()
            }
            BlockChip {
                objectName: "clearLoop"
                text: "解除"
                onClicked: panel.session.abLoop.clear()
            }
        }
        RowLayout {
            objectName: "loopOnBeats"
            Layout.fillWidth: true
            spacing: 8
            readonly property bool canMove: panel.session !== null && panel.session.abLoop.hasLoop && panel.session.song.isAnalysed
            BlockChip {
                objectName: "snapToBeats"
                text: "拍に合わせる"
                enabled: parent.canMove
                onClicked: panel.session.song.snapLoopToBeats()
            }
            BlockChip {
                objectName: "loopBarEarlier"
                text: "◀ 1小節"
                Accessible.name: "ループを1小節前へ (Shift+←)"
                enabled: parent.canMove
                onClicked: panel.session.song.moveLoopByBars(-1)
            }
            BlockChip {
                objectName: "loopBarLater"
                text: "1小節 ▶"
                Accessible.name: "ループを1小節後ろへ (Shift+→)"
                enabled: parent.canMove
                onClicked: panel.session.song.moveLoopByBars(1)
            }
            BlockChip {
                objectName: "halveLoop"
                text: "÷2"
                Accessible.name: "ループを半分に (Shift+↓)"
                enabled: parent.canMove
                onClicked: panel.session.song.halveLoop()
            }
            BlockChip {
                objectName: "doubleLoop"
                text: "×2"
                Accessible.name: "ループを2倍に (Shift+↑)"
                enabled: parent.canMove
                onClicked: panel.session.song.doubleLoop()
            }
        }
        Text {
            objectName: "abLoopRefusal"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.session ? panel.session.abLoop.refusal : ""
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
            wrapMode: Text.Wrap
        }
    }

    DrillSection {
        objectName: "drillSection"
        Layout.fillWidth: true
        drill: panel.session ? panel.session.drill : null
        hasLoop: panel.session !== null && panel.session.abLoop.hasLoop
        songTempoText: panel.session ? panel.session.song.tempoText : ""
    }

    ColumnLayout {
        spacing: 8
        Text { text: "保存したループ"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        BlockChip {
            objectName: "saveLoop"
            Layout.fillWidth: true
            selected: true
            text: "現在のA–Bを保存"
            enabled: panel.session !== null && panel.session.savedLoops.canSave
            onClicked: panel.session.savedLoops.saveCurrent()
        }
        PracticeList {
            objectName: "savedLoopList"
            Layout.fillWidth: true
            kindName: "ループ"
            rows: panel.session ? panel.session.savedLoops.rows : null
            emptyText: "A–Bを設定して保存すると、ここから呼び出せます"
            onActivated: row => panel.session.savedLoops.apply(row)
            onRenameRequested: (row, name) => panel.session.savedLoops.rename(row, name)
            onRemoveRequested: row => panel.session.savedLoops.remove(row)
        }
    }

    ColumnLayout {
        spacing: 8
        Text { text: "マーカー"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        BlockChip {
            objectName: "addMarker"
            Layout.fillWidth: true
            text: "マーカーを追加 (M)"
            Accessible.name: "再生位置にマーカーを追加 (M)"
            enabled: panel.session !== null && panel.session.markers.canAdd
            onClicked: panel.session.markers.addAtPlayhead()
        }
        PracticeList {
            objectName: "markerList"
            Layout.fillWidth: true
            kindName: "マーカー"
            rows: panel.session ? panel.session.markers.rows : null
            emptyText: "Mキーで再生位置にマーカーを付けられます。[ と ] で前後のマーカーへ移動します"
            onActivated: row => panel.session.markers.jumpTo(row)
            onRenameRequested: (row, name) => panel.session.markers.rename(row, name)
            onRemoveRequested: row => panel.session.markers.remove(row)
        }
    }

    ColumnLayout {
        spacing: 8
        Text { text: "トリミング/書き出し"; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        Text {
            Layout.fillWidth: true
            text: "上のABループでA/B点を設定すると、その区間を新しいファイルとして書き出せます"
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            readonly property bool canExport: panel.session !== null && panel.session.abLoop.hasLoop
                                              && !panel.session.trim.isExporting
            BlockChip {
                objectName: "exportToLibrary"
                selected: true
                text: "ライブラリに追加"
                enabled: parent.canExport
                onClicked: panel.session.trim.exportTrim(false)
            }
            BlockChip {
                objectName: "exportShare"
                text: "共有/書き出す"
                enabled: parent.canExport
                onClicked: panel.session.trim.exportTrim(true)
            }
        }
        ProgressBar {
            Layout.fillWidth: true
            visible: panel.session !== null && panel.session.trim.isExporting
            indeterminate: true
        }
    }

    ColumnLayout {
        spacing: 10
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: panel.session ? panel.session.presetNames : []
                PillChip {
                    required property int index
                    required property string modelData
                    objectName: "presetChip_" + index
                    text: modelData
                    onClicked: panel.session.applyPreset(index)
                }
            }
        }
        Text { text: "イコライザー"; color: Theme.muted; font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.Black; font.letterSpacing: 1 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bands.implicitHeight + 16
            color: Theme.card
            border.color: Theme.cardBorder
            border.width: 1.5
            radius: 4
            RowLayout {
                id: bands
                anchors.fill: parent
                anchors.margins: 8
                spacing: 5
                Repeater {
                    model: panel.bandLabels
                    EQBarColumn {
                        required property int index
                        required property string modelData
                        objectName: "eqBand_" + index
                        // Equal shares whatever the labels: the layout splits by preferred width.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: modelData
                        gain: panel.session ? (panel.session.bandGainRevision, panel.session.bandGain(index)) : 0
                        onGainEdited: value => panel.session.setBandGain(index, value)
                    }
                }
            }
        }
    }

    ColumnLayout {
        spacing: 10
        Text { text: "波形"; color: Theme.muted; font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.Black; font.letterSpacing: 1 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 80
            color: Theme.card
            border.color: Theme.cardBorder
            border.width: 1.5
            radius: 4
            WaveformView {
                id: waveform
                objectName: "waveform"
                anchors.fill: parent
                anchors.margins: 10
                peaks: panel.session ? panel.session.peaks : []
                // Where the music is: reversed, the playhead runs from right to left.
                progress: {
                    if (!panel.engine || panel.engine.duration <= 0)
                        return 0
                    const fraction = panel.engine.currentTime / panel.engine.duration
                    return panel.engine.isReversed ? 1 - fraction : fraction
                }
                loopStart: panel.session ? panel.session.abLoop.loopStartFraction : -1
                loopEnd: panel.session ? panel.session.abLoop.loopEndFraction : -1
                beats: panel.session ? panel.session.song.beatFractions : []
                barNumbers: panel.session ? panel.session.song.barNumbers : []
                savedLoops: panel.session ? panel.session.savedLoops.bandFractions : []
                markers: panel.session ? panel.session.markers.fractions : []
                savedLoopColor: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
                markerColor: Theme.ink
                gridColor: Theme.ink
                playedColor: Theme.accent
                color: Theme.cardBorder
                loopColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)

                MouseArea {
                    objectName: "waveformSeek"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    preventStealing: true
                    onPressed: mouse => panel.session.seekToMusicFraction(mouse.x / width)
                    onPositionChanged: mouse => panel.session.seekToMusicFraction(mouse.x / width)
                }
            }
        }
    }
}
