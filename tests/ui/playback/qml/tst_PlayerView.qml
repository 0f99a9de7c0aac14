import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Playback
import Karvel.Ui
import KarvelTest.Player

Item {
    id: root

    width: 520
    height: 3400

    Component {
        id: playerComponent

        PlayerView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "PlayerView"
        when: windowShown

        property var library
        property var view

        // Opens the player on `count` tone tracks starting at `start`, and waits for the load.
        function openPlayer(count, start, fields) {
            library = PlayerFixtures.makeLibrary()
            const ids = []
            for (let i = 0; i < count; ++i)
                ids.push(PlayerFixtures.addTone(library, Object.assign({title: "曲" + (i + 1)}, fields || {})))
            view = createTemporaryObject(playerComponent, root,
                                         {library: library, request: PlayerRoute.request(ids, start)})
            verify(view.session, "session")
            tryVerify(() => view.engine.duration > 0 && !view.session.queue.isLoading, 5000, "track loaded")
            return ids
        }

        function item(name, parent) {
            const found = findChild(parent || view, name)
            verify(found, name)
            return found
        }

        function openTools() {
            if (!view.session.proToolsExpanded)
                mouseClick(item("toolsHeader"))
            tryCompare(item("toolsPanel"), "opacity", 1)
        }

        function init() {
            PlayerFixtures.forgetSettings()
        }

        function test_holdToPlayPlaysWhileHeld() {
            openPlayer(1, 0)
            MacCommandBus.post("MacCommand.holdToPlay")
            verify(view.engine.isPlaying)
            MacCommandBus.post("MacCommand.holdToPlay.released")
            verify(!view.engine.isPlaying)
        }

        function test_speedAndPitchStepWithinTheirRanges_data() {
            return [
                {tag: "speed up", command: "speedUp", property: "rate", from: 1, to: 1.05},
                {tag: "speed down", command: "speedDown", property: "rate", from: 1, to: 0.95},
                {tag: "speed at its top", command: "speedUp", property: "rate", from: 4, to: 4},
                {tag: "speed at its foot", command: "speedDown", property: "rate", from: 0.5, to: 0.5},
                {tag: "pitch up", command: "pitchUp", property: "pitchSemitones", from: 0, to: 1},
                {tag: "pitch down", command: "pitchDown", property: "pitchSemitones", from: 0, to: -1},
                {tag: "pitch at its top", command: "pitchUp", property: "pitchSemitones", from: 12, to: 12},
                {tag: "pitch at its foot", command: "pitchDown", property: "pitchSemitones", from: -12, to: -12},
            ]
        }

        function test_speedAndPitchStepWithinTheirRanges(data) {
            openPlayer(1, 0)
            view.engine[data.property] = data.from
            MacCommandBus.post("MacCommand." + data.command)
            fuzzyCompare(view.engine[data.property], data.to, 0.0001)
        }

        function test_loopOnOffKeepsTheLoopToTurnOnAgain() {
            openPlayer(1, 0)
            view.engine.loopStart = 0.25
            view.engine.loopEnd = 0.75
            verify(view.session.abLoop.hasLoop)
            MacCommandBus.post("MacCommand.toggleLoop")
            verify(!view.session.abLoop.hasLoop)
            MacCommandBus.post("MacCommand.toggleLoop")
            verify(view.session.abLoop.hasLoop)
            fuzzyCompare(view.engine.loopStart, 0.25, 0.0001)
            fuzzyCompare(view.engine.loopEnd, 0.75, 0.0001)
        }

        function test_speedAndPitchTexts_data() {
            return [
                {tag: "normal speed", rate: 1, pitch: 0, speed: "100%", semitones: "+0半音"},
                {tag: "quarter speed", rate: 0.25, pitch: -12, speed: "25%", semitones: "-12半音"},
                {tag: "a fraction of a semitone", rate: 1.256, pitch: 2.6, speed: "126%", semitones: "+2.6半音"},
                {tag: "just below zero", rate: 4, pitch: -0.004, speed: "400%", semitones: "+0半音"},
            ]
        }

        function test_speedAndPitchTexts(data) {
            openPlayer(1, 0)
            view.engine.rate = data.rate
            view.engine.pitchSemitones = data.pitch
            compare(item("value", item("speedPanel")).text, data.speed)
            compare(item("value", item("pitchPanel")).text, data.semitones)
        }

        function test_speedAndPitchPanelsSetTheEngine_data() {
            return [
                {tag: "speed", panel: "speedPanel", property: "rate", normal: 1},
                {tag: "pitch", panel: "pitchPanel", property: "pitchSemitones", normal: 0},
            ]
        }

        function test_speedAndPitchPanelsSetTheEngine(data) {
            openPlayer(1, 0)
            const slider = item("slider", item(data.panel))
            mouseClick(slider, slider.width * 0.9, slider.height / 2)
            verify(view.engine[data.property] > data.normal, "the slider's right end raises it")
            mouseClick(item("reset", item(data.panel)))
            compare(view.engine[data.property], data.normal)
        }

        function test_speedChipsSelectTheirRate() {
            openPlayer(1, 0)
            const texts = []
            for (let i = 0; i < view.speedChips.length; ++i)
                texts.push(item("speedChip_" + i).text)
            compare(texts, ["0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x", "2.5x", "3x", "3.5x", "4x"])
            verify(item("speedChip_2").selected, "1x selected at start")

            mouseClick(item("speedChip_4"))
            compare(view.engine.rate, 1.5)
            for (let i = 0; i < view.speedChips.length; ++i)
                compare(item("speedChip_" + i).selected, i === 4, "chip " + i)

            view.engine.rate = 1.3
            for (let i = 0; i < view.speedChips.length; ++i)
                verify(!item("speedChip_" + i).selected, "no chip for 1.3")
        }

        function test_queueLabelAndShuffle_data() {
            return [
                {tag: "one track", count: 1, start: 0, label: "", shuffle: false},
                {tag: "second of three", count: 3, start: 1, label: "2 / 3曲", shuffle: true},
            ]
        }

        function test_queueLabelAndShuffle(data) {
            openPlayer(data.count, data.start)
            const label = item("queuePosition")
            compare(label.text, data.label)
            compare(label.visible, data.label !== "")
            compare(item("shuffle").enabled, data.shuffle)
            compare(item("title").text, "曲" + (data.start + 1))
        }

        function test_lyricsSection_data() {
            return [
                { tag: "no lyrics", fields: {}, shown: false, noTags: false },
                { tag: "an empty text", fields: { lyrics: "" }, shown: true, noTags: true },
                { tag: "text without time tags", fields: { lyrics: "ただの歌詞" }, shown: true, noTags: true },
                { tag: "timed lines", fields: { lyrics: "[00:01.00]一行目" }, shown: true, noTags: false },
            ]
        }

        function test_lyricsSection(data) {
            openPlayer(1, 0, data.fields)
            const lyrics = item("lyrics")
            compare(lyrics.parent.visible, data.shown, "the section")
            if (data.shown)
                compare(lyrics.lyrics.isEmpty, data.noTags, "the no-time-tags text instead of the list")
        }

        function test_rowsShareTheirWidthEquallyWhateverTheLabels() {
            openPlayer(1, 0)
            openTools()
            const a = item("aChip"), b = item("bChip"), clear = item("clearLoop")
            const widthBefore = a.width
            fuzzyCompare(a.width, b.width, 1)
            fuzzyCompare(b.width, clear.width, 1)
            view.session.queue.seek(1.2)
            mouseClick(a)
            compare(a.text, "A: 0:01")
            fuzzyCompare(a.width, widthBefore, 1, "a longer label keeps the chip's share")

            const first = item("eqBand_0"), last = item("eqBand_9")
            verify(first.width > 0)
            fuzzyCompare(first.width, last.width, 1, "\"32\" and \"16k\" get the same column")
        }

        function test_abChipsGateTheLoopAndTheExport() {
            openPlayer(1, 0)
            openTools()
            const a = item("aChip"), b = item("bChip")
            const toLibrary = item("exportToLibrary"), share = item("exportShare")
            compare(a.text, "A点を設定")
            verify(!b.enabled && !toLibrary.enabled && !share.enabled)

            view.session.queue.seek(1.2)
            mouseClick(a)
            compare(a.text, "A: 0:01")
            verify(b.enabled)
            verify(!toLibrary.enabled, "no export before B")

            view.session.queue.seek(2.5)
            mouseClick(b)
            verify(toLibrary.enabled && share.enabled)

            mouseClick(findChild(item("toolsPanel"), "clearLoop"))
            verify(!toLibrary.enabled && !share.enabled)
        }

        function test_theSongsTempoKeyAndTuningShowAndAct() {
            openPlayer(1, 0, {analysed: true, seconds: 6})
            compare(item("tempo").text, "♩=120")
            compare(item("key").text, "キー: E♭メジャー")
            const align = item("alignToA440")
            verify(align.visible)
            mouseClick(align)
            fuzzyCompare(view.engine.pitchSemitones, -0.23, 0.001)
            compare(item("value", item("pitchPanel")).text, "-0.23半音")
            verify(!align.visible, "tuned already")
            compare(findChild(item("pitchPanel"), "detail").text, "")
            view.session.setPitchSemitones(2)
            compare(findChild(item("pitchPanel"), "detail").text, "+2半音 → Fメジャー")
            verify(align.visible, "whole semitones keep the tuning offer")
        }

        function test_theLoopSnapsToBeatsAndMovesByBarsFromTheKeyboard() {
            openPlayer(1, 0, {analysed: true, seconds: 6})
            openTools()
            view.session.queue.seek(0.6)
            mouseClick(item("aChip"))
            view.session.queue.seek(1.9)
            mouseClick(item("bChip"))
            mouseClick(item("snapToBeats"))
            fuzzyCompare(view.engine.loopStart, 0.75, 0.001)
            fuzzyCompare(view.engine.loopEnd, 1.75, 0.001)
            keyClick(Qt.Key_Right, Qt.ShiftModifier)
            fuzzyCompare(view.engine.loopStart, 2.75, 0.001)
            fuzzyCompare(view.engine.loopEnd, 3.75, 0.001)
            keyClick(Qt.Key_Up, Qt.ShiftModifier)
            fuzzyCompare(view.engine.loopEnd, 4.75, 0.001)
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            fuzzyCompare(view.engine.loopEnd, 3.75, 0.001)
            keyClick(Qt.Key_Left, Qt.ShiftModifier)
            fuzzyCompare(view.engine.loopStart, 0.75, 0.001)
            compare(item("waveform").beats.length, 12)
        }

        function test_aTrimAddedToTheLibrarySaysSo() {
            openPlayer(1, 0)
            openTools()
            view.session.queue.seek(1.2)
            mouseClick(item("aChip"))
            view.session.queue.seek(2.5)
            mouseClick(item("bChip"))
            mouseClick(item("exportToLibrary"))
            tryVerify(() => findChild(view, "trimAddedAlert") && findChild(view, "trimAddedAlert").opened, 10000, "the notice")
            const alert = findChild(view, "trimAddedAlert")
            compare(alert.title, "ライブラリに追加しました")
            compare(alert.message, "「曲1 (トリム)」をライブラリに追加しました。")
            compare(library.count, 2)
            alert.accept()
            tryCompare(view.session.trim, "addedNotice", "")
        }

        // Paused, the clock stands still: a B on A is refused with its reason, and nothing loops.
        function test_aBPointOnAIsRefused() {
            openPlayer(1, 0)
            openTools()
            view.session.queue.seek(1.2)
            mouseClick(item("aChip"))
            mouseClick(item("bChip"))
            compare(view.engine.loopEnd, undefined)
            verify(item("abLoopRefusal").visible)
            compare(item("abLoopRefusal").text, "B点はA点より後の位置で設定してください。")
            verify(!item("exportToLibrary").enabled)
            view.session.queue.seek(2.5)
            mouseClick(item("bChip"))
            verify(!item("abLoopRefusal").visible)
            compare(item("aChip").text, "A: 0:01")
            compare(item("bChip").text, "B: 0:02")
        }

        // Another tab, then back: the place, the loop and its labels, and the settings are all kept.
        function test_comingBackShowsTheStateItWasLeftIn() {
            openPlayer(1, 0, {seconds: 8})
            openTools()
            view.session.queue.seek(1.2)
            mouseClick(item("aChip"))
            view.session.queue.seek(4.5)
            mouseClick(item("bChip"))
            view.engine.rate = 1.5
            view.engine.isReversed = true
            const place = view.engine.currentTime
            const a = item("aChip").text, b = item("bChip").text
            const loop = [view.engine.loopStart, view.engine.loopEnd]

            view.visible = false
            tryCompare(view.session, "isShown", false)
            verify(!view.engine.isPlaying)
            view.visible = true
            tryCompare(view.session, "isShown", true)

            fuzzyCompare(view.engine.currentTime, place, 0.01)
            compare(item("aChip").text, a)
            compare(item("bChip").text, b)
            compare([view.engine.loopStart, view.engine.loopEnd], loop)
            compare(view.engine.rate, 1.5)
            verify(view.engine.isReversed)
            verify(item("exportToLibrary").enabled)
        }

        function test_waveformSeeksWhereTheMusicIsAndMarksTheLoop_data() {
            return [
                {tag: "forwards", reversed: false, fraction: 0.25, time: 2},
                {tag: "reversed", reversed: true, fraction: 0.25, time: 6},
            ]
        }

        function test_waveformSeeksWhereTheMusicIsAndMarksTheLoop(data) {
            openPlayer(1, 0, {seconds: 8})
            openTools()
            view.engine.isReversed = data.reversed
            const waveform = item("waveform")
            compare(waveform.loopStart, -1)
            mouseClick(waveform, waveform.width * data.fraction, waveform.height / 2)
            fuzzyCompare(view.engine.currentTime, data.time, 0.05)
            fuzzyCompare(waveform.progress, data.fraction, 0.01)
            mouseClick(item("aChip"))

            mousePress(waveform, waveform.width * 0.25, waveform.height / 2)
            mouseMove(waveform, waveform.width * 0.4, waveform.height / 2)
            mouseMove(waveform, waveform.width * 0.5, waveform.height / 2)
            mouseRelease(waveform, waveform.width * 0.5, waveform.height / 2)
            fuzzyCompare(waveform.progress, 0.5, 0.01)
            if (data.reversed) {
                // Reversed, later in the music is earlier on the playing scale: A goes after the drag.
                mouseClick(item("clearLoop"))
                mouseClick(item("aChip"))
                mouseClick(waveform, waveform.width * 0.25, waveform.height / 2)
            }
            mouseClick(item("bChip"))
            fuzzyCompare(waveform.loopStart, 0.25, 0.01)
            fuzzyCompare(waveform.loopEnd, 0.5, 0.01)
            compare(item("aChip").text, "A: 0:02")
            compare(item("bChip").text, "B: 0:04")
        }

        function test_effectChipsFollowTheEngine() {
            openPlayer(1, 0)
            openTools()
            const names = view.session.channelModeNames
            verify(names.length >= 3)
            mouseClick(item("channelChip_1"))
            compare(view.engine.channelMode, 1)
            for (let i = 0; i < names.length; ++i)
                compare(item("channelChip_" + i).selected, i === 1, "channel chip " + i)

            const mix = item("reverbMix")
            verify(!mix.visible, "no mix while reverb is off")
            mouseClick(item("reverbChip_2"))
            compare(view.engine.reverbPreset, 2)
            verify(item("reverbChip_2").selected && !item("reverbChip_0").selected)
            verify(mix.visible)
            const label = item("reverbMixLabel")
            verify(label.visible)
            compare(label.text, "リバーブの量")
            verify(label.x + label.width <= mix.x, "the label stands before the slider")
        }

        // A drag that starts on the band and ends at `fraction` of its track's height.
        function test_eqDragMapsThePointerToTheBandGain_data() {
            return [
                {tag: "top", fraction: 0, gain: 12},
                {tag: "quarter", fraction: 0.25, gain: 6},
                {tag: "three quarters", fraction: 0.75, gain: -6},
                {tag: "past the bottom", fraction: 1.5, gain: -12},
                {tag: "above the top", fraction: -0.5, gain: 12},
            ]
        }

        function test_eqDragMapsThePointerToTheBandGain(data) {
            openPlayer(1, 0)
            openTools()
            const band = item("eqBand_3")
            verify(band.width > 0)
            const track = item("track", band)
            const x = track.width / 2
            mousePress(track, x, track.height / 2)
            mouseMove(track, x, data.fraction * track.height)
            mouseRelease(track, x, data.fraction * track.height)
            fuzzyCompare(view.session.bandGain(3), data.gain, 0.2)
            fuzzyCompare(band.gain, data.gain, 0.2)
            compare(view.session.bandGain(2), 0)
        }

        function test_toolsPanelStateSurvivesARestart() {
            openPlayer(1, 0)
            verify(!item("toolsPanel").visible)
            compare(item("toolsHeaderText").text, "耳コピツールを開く")
            mouseClick(item("toolsHeader"))
            compare(item("toolsHeaderText").text, "耳コピツールを閉じる")
            tryCompare(item("toolsPanel"), "visible", true)
            view.destroy()
            wait(0)

            openPlayer(1, 0)
            verify(item("toolsPanel").visible, "reopened with the panel open")
            mouseClick(item("toolsHeader"))
            view.destroy()
            wait(0)

            openPlayer(1, 0)
            verify(!item("toolsPanel").visible, "reopened with the panel closed")
        }

        function test_aFailedLoadShowsTheAlertUntilDismissed() {
            library = PlayerFixtures.makeLibrary()
            const ids = [PlayerFixtures.addMissingTrack(library)]
            view = createTemporaryObject(playerComponent, root, {library: library, request: PlayerRoute.request(ids, 0)})
            tryVerify(() => view.session.queue.loadError !== "", 5000, "the load fails")
            const alert = findChild(view, "loadErrorAlert")
            verify(alert, "the alert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "読み込みに失敗しました")
            compare(alert.message, view.session.queue.loadError)
            // A box inside the window, its text wrapped within it, closed by its OK.
            verify(alert.width > 100 && alert.width <= root.width, "alert width " + alert.width)
            verify(alert.contentItem.width <= alert.width)
            verify(alert.contentItem.lineCount >= 1)
            const ok = alert.standardButton(Dialog.Ok)
            verify(ok && ok.visible, "the OK button")
            verify(ok.activeFocus, "Return would close it too")
            mouseClick(ok)
            tryCompare(view.session.queue, "loadError", "")
            tryCompare(alert, "visible", false)
        }

        function test_theTitleStartsBelowTheBannerAtAnyWidth_data() {
            return [{tag: "narrow", width: 520}, {tag: "full HD", width: 1920}]
        }

        function test_theTitleStartsBelowTheBannerAtAnyWidth(data) {
            root.width = data.width
            openPlayer(1, 0)
            const title = item("title")
            const banner = item("nowPlayingBanner")
            // The bounding box of the rotated strip.
            const bannerBox = banner.mapToItem(view, 0, 0, banner.width, banner.height)
            const bannerBottom = bannerBox.y + bannerBox.height
            const titleTop = title.mapToItem(view, 0, 0).y
            verify(titleTop >= bannerBottom - 0.5, "title at " + titleTop + ", banner down to " + bannerBottom)
            root.width = 520
        }

        function test_editButtonAsksForTheCurrentTrack() {
            const ids = openPlayer(2, 1)
            const spy = createTemporaryObject(signalSpyComponent, root, {target: view, signalName: "editTrackRequested"})
            mouseClick(item("editButton"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], ids[1])
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
