/*
 * Maps each MacCommand to a raw string, and to a notification name made of the prefix plus that
 * string, and back again. The reverse lookups scan allMacCommands and compare against rawValue. A
 * new command therefore needs an enum value, a case in rawValue and an entry in the list, or its
 * name will not parse back.
 */
#include "ui/kit/MacCommand.h"

namespace karvel {

namespace {

const QString notificationPrefix = QStringLiteral("MacCommand.");

} // namespace

const QList<MacCommand>& allMacCommands()
{
    // Built once, on the first call, in enum order.
    static const QList<MacCommand> commands{
        MacCommand::addTrack,       MacCommand::syncNow,     MacCommand::showLibrary,   MacCommand::showPlaylists,
        MacCommand::showSettings,   MacCommand::togglePlayback, MacCommand::nextTrack,  MacCommand::previousTrack,
        MacCommand::seekForward,    MacCommand::seekBackward,
    };
    return commands;
}

QString rawValue(MacCommand command)
{
    switch (command) {
    case MacCommand::addTrack: return QStringLiteral("addTrack");
    case MacCommand::syncNow: return QStringLiteral("syncNow");
    case MacCommand::showLibrary: return QStringLiteral("showLibrary");
    case MacCommand::showPlaylists: return QStringLiteral("showPlaylists");
    case MacCommand::showSettings: return QStringLiteral("showSettings");
    case MacCommand::togglePlayback: return QStringLiteral("togglePlayback");
    case MacCommand::nextTrack: return QStringLiteral("nextTrack");
    case MacCommand::previousTrack: return QStringLiteral("previousTrack");
    case MacCommand::seekForward: return QStringLiteral("seekForward");
    case MacCommand::seekBackward: return QStringLiteral("seekBackward");
    }
    // Reached only by a value outside the enum, because every enumerator returns above.
    Q_UNREACHABLE();
}

std::optional<MacCommand> macCommandFromRawValue(const QString& raw)
{
    for (MacCommand command : allMacCommands()) {
        // The comparison is case-sensitive, so "addtrack" gives nullopt.
        if (rawValue(command) == raw)
            return command;
    }
    return std::nullopt;
}

QString notificationName(MacCommand command)
{
    return notificationPrefix + rawValue(command);
}

std::optional<MacCommand> macCommandFromNotificationName(const QString& name)
{
    // Example: "MacCommand.syncNow" loses its prefix, leaving "syncNow", which maps to syncNow. A
    // name without the prefix gives nullopt.
    if (!name.startsWith(notificationPrefix))
        return std::nullopt;
    return macCommandFromRawValue(name.mid(notificationPrefix.size()));
}

} // namespace karvel
