#pragma once

#include <QStringList>

namespace karvel::cli {

// bindings list [--json] | set COMMAND INPUT [--move] | unset COMMAND INPUT | reset: the keys and
// MIDI controls bound to each command on this machine.
int runBindingsCommand(const QStringList& words);

} // namespace karvel::cli
