#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace karvel {

// The ten menu commands, in menu order. Each is announced on the MacCommandBus under
// "MacCommand." followed by its raw value, so screens never depend on the menu itself.
enum class MacCommand {
    addTrack,
    syncNow,
    showLibrary,
    showPlaylists,
    showSettings,
    togglePlayback,
    nextTrack,
    previousTrack,
    seekForward,
    seekBackward,
};

const QList<MacCommand>& allMacCommands();

QString rawValue(MacCommand command);
std::optional<MacCommand> macCommandFromRawValue(const QString& raw);

QString notificationName(MacCommand command);
std::optional<MacCommand> macCommandFromNotificationName(const QString& name);

} // namespace karvel
