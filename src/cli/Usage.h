#pragma once

#include <QString>

namespace karvel::cli {

// What `karvel-cli --help` prints: every command with its arguments and what it does. The
// manual page lists the same synopses.
QString usageText();

} // namespace karvel::cli
