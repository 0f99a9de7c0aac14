import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Library

Item {
    id: root

    width: 600
    height: 800

    Component {
        id: sheetComponent

        EditTrackSheet {}
    }

    TestCase {
        name: "EditTrackSheet"
        when: windowShown

        property var stores
        property var sheet
        property string trackID

        function openFor(fields) {
            stores = fixtures.makeStores()
            trackID = fixtures.addTrack(stores.library, fields)
            sheet = createTemporaryObject(sheetComponent, root, {library: stores.library, trackID: trackID})
            tryVerify(() => sheet.opened)
        }

        function typeTitle(text) {
            sheet.titleField.text = text
        }

        function test_saveNeedsANonBlankTitle_data() {
            return [
                {tag: "empty", title: "", enabled: false},
                {tag: "spaces only", title: "   ", enabled: false},
                {tag: "surrounded by spaces", title: " a ", enabled: true},
            ]
        }

        function test_saveNeedsANonBlankTitle(data) {
            openFor({title: "元の曲"})
            typeTitle(data.title)
            compare(sheet.titleField.text, data.title)
            compare(sheet.saveButton.enabled, data.enabled)
            mouseClick(sheet.saveButton)
            compare(fixtures.track(stores.library, trackID).title, data.enabled ? data.title : "元の曲")
        }

        function test_clearingTheArtistRemovesIt() {
            openFor({title: "曲", artist: "歌手"})
            compare(sheet.artistField.text, "歌手")
            sheet.artistField.forceActiveFocus()
            sheet.artistField.selectAll()
            keyClick(Qt.Key_Backspace)
            mouseClick(sheet.saveButton)
            verify(!fixtures.track(stores.library, trackID).hasArtist)
            tryVerify(() => !sheet.visible)
        }

        function test_cancelKeepsTheTitleButNotTheLyricsChanges() {
            openFor({title: "曲"})
            typeTitle("新しい")
            sheet.editor.loadLyrics(fixtures.makeTextFile("song.lrc", "[00:01.00]こんにちは"))
            tryVerify(() => findChild(sheet.contentItem, "lyricsSetLabel").visible)
            mouseClick(sheet.cancelButton)
            tryVerify(() => !sheet.visible)
            const track = fixtures.track(stores.library, trackID)
            compare(track.title, "曲")
            compare(track.lyrics, "[00:01.00]こんにちは")
        }

        function test_lyricsFiles_data() {
            return [
                {tag: "utf-8 lrc", make: () => fixtures.makeTextFile("a.lrc", "[00:01.00]歌"), lyrics: "[00:01.00]歌", error: false},
                {tag: "text that is not lrc", make: () => fixtures.makeTextFile("a.txt", "ただのメモ"), lyrics: "ただのメモ", error: false},
                {tag: "shift-jis", make: () => fixtures.makeShiftJisFile("sjis.lrc", "[00:01.00]日本語の歌詞"), lyrics: "[00:00.00]前", error: true},
            ]
        }

        function test_lyricsFiles(data) {
            openFor({title: "曲", lyrics: "[00:00.00]前"})
            sheet.editor.loadLyrics(data.make())
            compare(fixtures.track(stores.library, trackID).lyrics, data.lyrics)
            const alert = findChild(sheet, "lyricsErrorAlert")
            if (data.error) {
                tryVerify(() => alert.opened)
                compare(alert.title, "歌詞の読み込みに失敗しました")
                alert.close()
                tryCompare(sheet.editor, "lyricsError", "")
            } else {
                verify(!alert.visible)
            }
            verify(sheet.visible)
        }

        function test_theLyricsFileChosenInTheDialogIsLoaded() {
            openFor({title: "曲"})
            const file = fixtures.makeTextFile("chosen.lrc", "[00:03.00]選んだ歌詞")
            sheet.chooseLyricsFile()
            tryVerify(() => sheet.lyricsDialog.visible)
            sheet.lyricsDialog.currentFile = file
            sheet.lyricsDialog.accept()
            compare(fixtures.track(stores.library, trackID).lyrics, "[00:03.00]選んだ歌詞")
        }

        // The tombstone file turned into a folder makes every save fail while the track
        // still reads, so the sheet can show that nothing changed.
        function test_aFailedSaveShowsItsAlertAndChangesNothing_data() {
            return [
                {tag: "title", act: () => { typeTitle("新しい"); mouseClick(sheet.saveButton) }},
                {tag: "lyrics loaded", act: () => sheet.editor.loadLyrics(fixtures.makeTextFile("b.lrc", "[00:02.00]後"))},
                {tag: "lyrics deleted", act: () => mouseClick(findChild(sheet.contentItem, "deleteLyricsButton"))},
            ]
        }

        function test_aFailedSaveShowsItsAlertAndChangesNothing(data) {
            openFor({title: "曲", artist: "歌手", lyrics: "[00:00.00]前"})
            fixtures.replaceWithFolder(stores.library, "library-tombstones.json")

            data.act()
            const alert = findChild(sheet, "saveErrorAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "保存に失敗しました")
            compare(alert.message, sheet.editor.saveError)
            verify(alert.message.indexOf("library-tombstones.json") >= 0, alert.message)
            verify(!findChild(sheet, "lyricsErrorAlert").visible)
            const ok = alert.standardButton(Dialog.Ok)
            verify(ok)
            compare(ok.text, "OK")

            const track = fixtures.track(stores.library, trackID)
            compare(track.title, "曲")
            compare(track.artist, "歌手")
            compare(track.lyrics, "[00:00.00]前")
            verify(findChild(sheet.contentItem, "lyricsSetLabel").visible)

            mouseClick(ok)
            tryCompare(sheet.editor, "saveError", "")
            tryVerify(() => !alert.visible)
            verify(sheet.visible)
        }

        function test_deletingLyricsTakesEffectAtOnce() {
            openFor({title: "曲", lyrics: "[00:00.00]前"})
            const remove = findChild(sheet.contentItem, "deleteLyricsButton")
            verify(remove.visible)
            mouseClick(remove)
            verify(!fixtures.track(stores.library, trackID).hasLyrics)
            tryVerify(() => !remove.visible)
            compare(findChild(sheet.contentItem, "loadLyricsButton").text, "LRCファイルを読み込む")
            verify(sheet.visible)
        }
    }
}
