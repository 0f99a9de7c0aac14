#pragma once

#include "practice/PracticeMemory.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// Gives a song just imported the practice data kept of a deleted song of the same recording (the
// closest, should several match), every time moved by the offset between the two files. nullopt
// when no deleted song's fingerprint matches `fingerprint`. Throws PracticeMemory's errors.
std::optional<PracticeMemory::Reattached> reattachSameRecording(PracticeMemory& practice, const QUuid& trackID,
                                                                const QString& fingerprint);

// What the learner is told once a song got its practice data back.
QString reattachedNote(const PracticeMemory::Reattached& moved);

} // namespace karvel
