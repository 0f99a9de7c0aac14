#pragma once

#include "practice/PracticeRecords.h"

#include <QStringList>

namespace karvel::cli {

int runLoopCommand(const QStringList& words);
int runMarkerCommand(const QStringList& words);
int runTrackSettingsCommand(const QStringList& words);
int runDrillCommand(const QStringList& words);
int runPracticeLogCommand(const QStringList& words);

// The settings the song of that id remembers, the player's defaults when it has none; throws
// karvel::Error for an id that is not a song of the library.
TrackSettings rememberedSettings(const QString& trackID);

} // namespace karvel::cli
