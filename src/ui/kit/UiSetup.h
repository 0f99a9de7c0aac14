#pragma once

namespace karvel {

// Process-wide settings every screen relies on, shared by the application and the UI tests:
// names, the Basic controls style, Space and Return on keyboard-focused buttons, the Adwaita
// icon fallback, the window icon and Qt's own texts in Japanese.
// Call after the QGuiApplication exists and before any QML is loaded.
void configureUi();

// Qt's own texts (file dialog, standard buttons) in Japanese, as the rest of the window.
// False when Qt's Japanese translations are not installed.
bool installQtTranslations();

} // namespace karvel
