#pragma once

namespace karvel {

// Process-wide settings every screen relies on, shared by the application and the UI tests:
// names, the Basic controls style, Space and Return on keyboard-focused buttons, the Adwaita
// icon fallback and the window icon.
// Call after the QGuiApplication exists and before any QML is loaded.
void configureUi();

} // namespace karvel
