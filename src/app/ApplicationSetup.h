#pragma once

namespace karvel {

// The shared screen setup, the QML modules of every feature the window shows, and the players'
// engines tied to the system's media controls. Call after the QGuiApplication exists and
// before any QML is loaded.
void configureApplication();

} // namespace karvel
