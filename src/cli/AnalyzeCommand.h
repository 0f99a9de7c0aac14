#pragma once

#include <QStringList>

namespace karvel::cli {

// analyze FILE [--meter 4/4|3/4|6/8] [--json]: the song's tempo, beats, bars, key and tuning.
int runAnalyzeCommand(const QStringList& words);

} // namespace karvel::cli
