import QtQuick
import QtTest
import Karvel.App
import Karvel.Ui

TestCase {
    name: "WindowSize"
    when: windowShown

    Component { id: appComponent; MusicApp {} }

    function openApp(properties) {
        const app = createTemporaryObject(appComponent, null, properties)
        app.requestActivate()
        tryCompare(app, "active", true)
        return app
    }

    function test_opensNoSmallerThanTheMinimum() {
        const app = openApp({ width: 300, height: 200 })
        tryVerify(() => app.width >= 520 && app.height >= 480)
    }

    function test_cannotBeMadeSmallerThanTheMinimum() {
        const app = openApp({})
        app.width = 600
        app.height = 520
        tryVerify(() => app.width === 600 && app.height === 520, 5000, "sizes above the minimum are kept")
        app.width = 300
        app.height = 200
        wait(300)
        tryVerify(() => app.width >= 520 && app.height >= 480)
        compare(app.width, 520)
        compare(app.height, 480)
    }
}
