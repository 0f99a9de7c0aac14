pragma Singleton

import QtQuick

// The printed-paper look every screen shares.
QtObject {
    readonly property color paper: Qt.rgba(239 / 255, 236 / 255, 228 / 255, 1)
    readonly property color ink: Qt.rgba(20 / 255, 20 / 255, 20 / 255, 1)
    readonly property color card: Qt.rgba(251 / 255, 250 / 255, 245 / 255, 1)
    readonly property color cardBorder: Qt.rgba(220 / 255, 215 / 255, 200 / 255, 1)
    readonly property color muted: Qt.rgba(138 / 255, 133 / 255, 120 / 255, 1)
    readonly property color accent: Qt.rgba(195 / 255, 52 / 255, 31 / 255, 1)

    // Set on the window as well: without it the offscreen and Xvfb platforms pick a font
    // without Japanese glyphs.
    readonly property string fontFamily: "Noto Sans CJK JP"

    // The page texture: ink dots at this opacity and spacing over paper.
    readonly property real halftoneOpacity: 0.06
    readonly property real halftoneSpacing: 6
}
