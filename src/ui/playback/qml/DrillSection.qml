import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Playback

// The drill of the current A–B: how many passes and what then, the silences between them, the
// count-in, the speed trainer, and the switch that starts it.
ColumnLayout {
    id: section

    property DrillControl drill
    property bool hasLoop: false
    // "♩=120", or empty when the song has no analysed tempo.
    property string songTempoText

    readonly property bool isEndless: drill !== null && drill.passes === 0

    spacing: 8

    component Caption: Text {
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.bold: true
    }
    component Stepper: SpinBox {
        property string unit
        editable: false
        font.family: Theme.fontFamily
        font.pixelSize: 11
        textFromValue: (value, locale) => value + unit
    }

    ToggleRow {
        objectName: "drillSwitch"
        title: "ドリル"
        detail: section.hasLoop || (section.drill !== null && section.drill.isDrilling)
                ? "A–Bを決めた回数だけ、間やカウントを挟んで繰り返します"
                : "ABループを設定すると使えます"
        enabled: section.drill !== null && (section.hasLoop || section.drill.isDrilling)
        checked: section.drill !== null && section.drill.isDrilling
        onToggled: on => section.drill.isDrilling = on
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 10
        rowSpacing: 6

        Caption { text: "繰り返し" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            CheckBox {
                objectName: "drillEndless"
                text: "∞"
                Accessible.name: "ずっと繰り返す"
                checked: section.isEndless
                onToggled: section.drill.passes = checked ? 0 : 4
            }
            Stepper {
                objectName: "drillPasses"
                enabled: !section.isEndless
                from: 1; to: 99
                unit: " 回"
                value: section.drill && !section.isEndless ? section.drill.passes : 4
                onValueModified: section.drill.passes = value
                Accessible.name: "繰り返す回数"
            }
        }

        Caption { text: "繰り返したあと" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            enabled: !section.isEndless
            BlockChip {
                objectName: "drillThenStop"
                text: "止める"
                Accessible.name: "繰り返したあと止める"
                selected: section.drill !== null && !section.drill.playOnAfterLastPass
                onClicked: section.drill.playOnAfterLastPass = false
            }
            BlockChip {
                objectName: "drillThenPlayOn"
                text: "続けて再生"
                Accessible.name: "繰り返したあと続けて再生"
                selected: section.drill !== null && section.drill.playOnAfterLastPass
                onClicked: section.drill.playOnAfterLastPass = true
            }
        }

        Caption { text: "間" }
        Stepper {
            objectName: "drillGap"
            from: 0; to: 20
            value: section.drill ? Math.round(section.drill.gapSeconds * 2) : 0
            textFromValue: (value, locale) => (value / 2).toFixed(1) + " 秒"
            onValueModified: section.drill.gapSeconds = value / 2
            Accessible.name: "繰り返しの間の無音（秒）"
        }
    }

    CheckBox {
        objectName: "drillEchoGap"
        text: "エコーギャップ（聞いたあと同じ長さの無音で歌い返す）"
        font.family: Theme.fontFamily
        font.pixelSize: 12
        checked: section.drill !== null && section.drill.echoGap
        onToggled: section.drill.echoGap = checked
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 10
        rowSpacing: 6

        Caption { text: "カウントイン" }
        Stepper {
            objectName: "drillCountIn"
            from: 0; to: 8
            value: section.drill ? section.drill.countInClicks : 0
            textFromValue: (value, locale) => value === 0 ? "なし" : value + " 拍"
            onValueModified: section.drill.countInClicks = value
            Accessible.name: "カウントインの拍数"
        }

        Caption { text: "カウントの時" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            enabled: section.drill !== null && section.drill.countInClicks > 0
            BlockChip {
                objectName: "countInEveryPass"
                text: "毎回"
                Accessible.name: "カウントインを毎回"
                selected: section.drill !== null && section.drill.countInEveryPass
                onClicked: section.drill.countInEveryPass = true
            }
            BlockChip {
                objectName: "countInFirstOnly"
                text: "最初だけ"
                Accessible.name: "カウントインを最初だけ"
                selected: section.drill !== null && !section.drill.countInEveryPass
                onClicked: section.drill.countInEveryPass = false
            }
        }

        Caption { text: "カウントのテンポ" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            enabled: section.drill !== null && section.drill.countInClicks > 0
            BlockChip {
                objectName: "countInSongTempo"
                text: section.songTempoText !== "" ? "曲のテンポ（" + section.songTempoText + "）" : "曲のテンポ（不明: ♩=100）"
                Accessible.name: "カウントインを曲のテンポで"
                selected: section.drill !== null && section.drill.countInAtSongTempo
                onClicked: section.drill.countInAtSongTempo = true
            }
            BlockChip {
                objectName: "countInSetTempo"
                text: "指定"
                Accessible.name: "カウントインを指定のテンポで"
                selected: section.drill !== null && !section.drill.countInAtSongTempo
                onClicked: section.drill.countInAtSongTempo = false
            }
            Stepper {
                objectName: "countInBpm"
                enabled: section.drill !== null && !section.drill.countInAtSongTempo
                from: 30; to: 300
                value: section.drill ? Math.round(section.drill.countInBpm) : 100
                textFromValue: (value, locale) => "♩=" + value
                onValueModified: section.drill.countInBpm = value
                Accessible.name: "カウントインのテンポ（BPM）"
            }
        }
    }

    ToggleRow {
        objectName: "trainerSwitch"
        title: "スピードトレーナー"
        detail: "遅い速度から始めて、決めた回数ごとに目標の速度まで上げていきます"
        checked: section.drill !== null && section.drill.trainerOn
        onToggled: on => section.drill.trainerOn = on
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 10
        rowSpacing: 6
        enabled: section.drill !== null && section.drill.trainerOn

        Caption { text: "開始速度" }
        Stepper {
            objectName: "trainerStart"
            from: 25; to: 200; stepSize: 5
            unit: "%"
            value: section.drill ? Math.round(section.drill.trainerStartPercent) : 60
            onValueModified: section.drill.trainerStartPercent = value
            Accessible.name: "開始速度（%）"
        }
        Caption { text: "上げ幅" }
        Stepper {
            objectName: "trainerStep"
            from: 1; to: 50
            unit: "%"
            value: section.drill ? Math.round(section.drill.trainerStepPercent) : 5
            onValueModified: section.drill.trainerStepPercent = value
            Accessible.name: "上げ幅（%）"
        }
        Caption { text: "上げる間隔" }
        Stepper {
            objectName: "trainerEvery"
            from: 1; to: 99
            value: section.drill ? section.drill.trainerEveryPasses : 2
            textFromValue: (value, locale) => value + " 回ごと"
            onValueModified: section.drill.trainerEveryPasses = value
            Accessible.name: "何回ごとに速度を上げるか"
        }
        Caption { text: "目標速度" }
        Stepper {
            objectName: "trainerTarget"
            from: 25; to: 200; stepSize: 5
            unit: "%"
            value: section.drill ? Math.round(section.drill.trainerTargetPercent) : 100
            onValueModified: section.drill.trainerTargetPercent = value
            Accessible.name: "目標速度（%）"
        }
    }
}
