#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace karvel::control {

// A command a key, a menu, MPRIS or a MIDI control can give. Its id is also its bus
// notification ("MacCommand." + id), so screens listen for it the same way whatever gave it.
struct Command {
    QString id;
    QString title;
    QString group;
    // The first inputs it has on a new machine, as BindingInput text.
    QStringList defaultInputs;
    // Acts on the release too: it needs an input that reports one.
    bool actsWhileHeld = false;
    // False while the feature it drives is still to come: listed, bindable, but it does nothing.
    bool isAvailable = true;
};

// Every command, in the order the key-binding page lists them.
const std::vector<Command>& allCommands();
const Command* findCommand(const QString& id);
QString notificationName(const Command& command);
// Posted when an input of a command that acts while held is let go.
QString releaseNotificationName(const Command& command);

QString unavailableNote();

} // namespace karvel::control
