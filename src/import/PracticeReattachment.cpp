/*
 * Parses the imported song's fingerprint, compares it with the fingerprint of each detached song,
 * and passes the closest match, with the offset the match found, to PracticeMemory::reattach;
 * reattachedNote words the result for the learner.
 */
#include "import/PracticeReattachment.h"

#include "analysis/Fingerprint.h"

namespace karvel {

std::optional<PracticeMemory::Reattached> reattachSameRecording(PracticeMemory& practice, const QUuid& trackID,
                                                                const QString& fingerprint)
{
    const std::optional<analysis::Fingerprint> imported = analysis::fingerprintFromText(fingerprint);
    // An import whose fingerprint cannot be parsed gives nullopt at once; detached songs whose
    // fingerprints cannot be parsed are skipped.
    if (!imported)
        return std::nullopt;
    std::optional<QUuid> bestTrackID;
    analysis::RecordingMatch best;
    for (const DetachedSong& song : practice.detachedSongs()) {
        const std::optional<analysis::Fingerprint> deleted = analysis::fingerprintFromText(song.fingerprint);
        if (!deleted)
            continue;
        const std::optional<analysis::RecordingMatch> match = analysis::matchRecordings(*deleted, *imported);
        // The lowest bitErrorRate wins; because the comparison is strict, on a tie the song met
        // earlier in detachedSongs stays chosen.
        if (match && (!bestTrackID || match->bitErrorRate < best.bitErrorRate)) {
            bestTrackID = song.trackID;
            best = *match;
        }
    }
    if (!bestTrackID)
        return std::nullopt;
    return practice.reattach(*bestTrackID, trackID, best.offsetSeconds);
}

QString reattachedNote(const PracticeMemory::Reattached& moved)
{
    // %1 is filled with the number of loops moved and %2 with the number of markers moved.
    return QStringLiteral("前回の練習データを引き継ぎました（ループ%1件・マーカー%2件）").arg(moved.loops).arg(moved.markers);
}

} // namespace karvel
