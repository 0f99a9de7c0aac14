import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui

TestCase {
    id: testCase

    name: "ShareSheet"
    width: 600
    height: 600
    visible: true
    when: windowShown

    Component { id: sheetComponent; ActivityShareSheet {} }

    function test_offersTheOneFileItWasGiven() {
        const sheet = createTemporaryObject(sheetComponent, testCase, { url: "file:///tmp/exports/曲 (トリム).caf" })
        sheet.open()
        tryCompare(sheet, "opened", true)
        compare(sheet.fileName, "曲 (トリム).caf")
        mouseClick(findChild(sheet.footer, "closeButton"))
        tryCompare(sheet, "opened", false)
        const suggested = decodeURIComponent(String(ShareFileActions.suggestedSaveUrl(sheet.url)))
        compare(suggested.split("/").pop(), "曲 (トリム).caf", "save as proposes the same file name")
    }

    function test_aFailedSaveShowsTheAlertWithTheReason() {
        const sheet = createTemporaryObject(sheetComponent, testCase, { url: "file:///nonexistent/folder/a.caf" })
        sheet.open()
        tryCompare(sheet, "opened", true)
        sheet.saveTo("file:///nonexistent/other/b.caf")
        verify(sheet.saveError.indexOf("保存できませんでした") >= 0, sheet.saveError)
        const alert = sheet.failureAlert
        tryCompare(alert, "opened", true)
        compare(alert.title, "保存に失敗しました")
    }
}
