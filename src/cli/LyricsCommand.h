#pragma once

#include <QStringList>

namespace karvel::cli {

// lyrics FILE.lrc: the parse of an LRC file as a JSON list of {"time", "text"}.
int runLyricsCommand(const QStringList& words);

} // namespace karvel::cli
