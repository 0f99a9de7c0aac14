import QtQuick
import Karvel.Ui

// The keyboard's mark: an accent outline around the control that Tab or Shift+Tab moved to.
// A focused item may name what to outline instead by a `focusRingTarget` property (a list
// outlines its current row). The window keeps one over everything; it follows its target
// when the target or anything holding it moves, as a scrolled list does, and scrolls the
// nearest view holding the target so that the control the keyboard reached is seen.
Rectangle {
    id: ring

    readonly property Item focused: Window.activeFocusItem
    readonly property Item target: {
        if (!focused)
            return null
        if (focused.focusRingTarget !== undefined)
            return focused.focusRingTarget
        // Controls tell it as visualFocus; a text field by the reason it got the focus.
        if (focused.visualFocus !== undefined)
            return focused.visualFocus ? focused : null
        const byKeyboard = [Qt.TabFocusReason, Qt.BacktabFocusReason, Qt.ShortcutFocusReason]
        return byKeyboard.includes(focused.focusReason) ? focused : null
    }
    property var followed: []

    function place() {
        if (!target || !parent)
            return
        const box = target.mapToItem(parent, 0, 0, target.width, target.height)
        x = box.x - 3
        y = box.y - 3
        width = box.width + 6
        height = box.height + 6
    }

    function follow() {
        for (const item of followed) {
            if (item) {
                item.xChanged.disconnect(place)
                item.yChanged.disconnect(place)
                item.widthChanged.disconnect(place)
                item.heightChanged.disconnect(place)
            }
        }
        const chain = []
        for (let item = target; item && item !== parent; item = item.parent) {
            item.xChanged.connect(place)
            item.yChanged.connect(place)
            item.widthChanged.connect(place)
            item.heightChanged.connect(place)
            chain.push(item)
        }
        followed = chain
        place()
    }

    // A Flickable (a ScrollView's too) is known by what only it has.
    function isFlickable(item) {
        return item.contentY !== undefined && item.contentHeight !== undefined && item.flick !== undefined
    }

    function reveal() {
        if (!target)
            return
        for (let view = target.parent; view; view = view.parent) {
            if (!isFlickable(view))
                continue
            const box = target.mapToItem(view.contentItem, 0, 0, target.width, target.height)
            const margin = 12
            const top = view.originY
            const bottom = Math.max(top, view.originY + view.contentHeight - view.height)
            if (box.y - margin < view.contentY)
                view.contentY = Math.max(top, box.y - margin)
            else if (box.y + box.height + margin > view.contentY + view.height)
                view.contentY = Math.min(bottom, box.y + box.height + margin - view.height)
            return
        }
    }

    onTargetChanged: {
        reveal()
        follow()
    }
    visible: target !== null && target.visible
    z: 1000
    color: "transparent"
    border.color: Theme.accent
    border.width: 2
    radius: 6
}
