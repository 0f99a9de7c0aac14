#pragma once

namespace karvel {

// Asks Qt for the desktop's own file chooser, through the XDG desktop portal, unless the user
// chose a platform theme. Where no portal answers, Qt's own dialog opens instead. Call before
// the QApplication exists: Qt reads the theme when it starts.
void preferDesktopFileChooser();

// The shared screen setup, the QML modules of every feature the window
// shows, and the players' engines tied to the system's media controls. Call after the
// QApplication exists and before any QML is loaded.
void configureApplication();

} // namespace karvel
