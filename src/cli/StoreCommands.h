/*
 * Declares the library, playlist and probe commands, each taking its argument words.
 */
#pragma once

#include <QStringList>

namespace karvel::cli {

int runLibraryCommand(const QStringList& words);
int runPlaylistCommand(const QStringList& words);
int runProbeCommand(const QStringList& words);

} // namespace karvel::cli
