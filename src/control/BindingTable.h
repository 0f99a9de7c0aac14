#pragma once

#include "control/BindingInput.h"
#include "control/Commands.h"

#include <QList>
#include <QString>

#include <map>

namespace karvel {
class UserDefaults;
}

namespace karvel::control {

// Which inputs give which command, on this machine: kept under "bindings" in the settings file
// (never synced, since keyboards and pedals belong to the machine). One input gives at most one
// command; every change is saved at once.
class BindingTable {
public:
    explicit BindingTable(UserDefaults& defaults);

    // The stored bindings again, for when another process changed them. True when they differ
    // from those held.
    bool reload();

    QList<BindingInput> inputs(const QString& commandId) const;
    // The command the input (or the same key, note or controller) gives, if any.
    const Command* commandFor(const BindingInput& input) const;

    // Binds the input to the command. An input that gives another command is refused with an
    // Error naming that command, unless `takeFromOther` moves it.
    void assign(const QString& commandId, const BindingInput& input, bool takeFromOther = false);
    void unassign(const QString& commandId, const BindingInput& input);
    void resetToDefaults();

    static QString settingsKey();

private:
    const Command& requireCommand(const QString& commandId) const;
    void save();

    UserDefaults& m_defaults;
    std::map<QString, QList<BindingInput>> m_inputs;
};

} // namespace karvel::control
