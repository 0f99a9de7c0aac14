/*
 * Entry points for the collection and record commands, each taking its own words.
 */
#pragma once

#include <QStringList>

namespace karvel::cli {

int runMusicCollectionCommand(const QStringList& words);
int runRecordCommand(const QStringList& words);

} // namespace karvel::cli
