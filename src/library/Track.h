#pragma once

#include "library/TrackAnalysis.h"
#include "shared/Error.h"
#include "shared/Json.h"
#include "shared/Timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

enum class MediaKind { audio, video };

QString mediaKindText(MediaKind kind);

// The library's record of one imported song or video.
struct Track {
    QUuid id;
    QString title;
    std::optional<QString> artist;
    std::optional<QByteArray> bookmarkData;
    double duration = 0;
    Timestamp addedAt;
    std::optional<QString> lyricsLRC;
    Timestamp modifiedAt;
    std::optional<QString> fileExtension;
    MediaKind kind = MediaKind::audio;
    std::optional<TrackMeter> meter;
    std::optional<TrackAnalysis> analysis;
    // The recording's acoustic fingerprint as analysis::fingerprintText writes it; absent until made.
    std::optional<QString> fingerprint;

    bool operator==(const Track&) const = default;
};

size_t qHash(const Track& track, size_t seed = 0);

// Whether the track's analysis was made from `audio` in the meter the learner set.
bool hasCurrentAnalysis(const Track& track, const AnalysedAudio& audio);

json::Ordered encodeTrack(const Track& track);
// The tracks of a library file: a JSON array of track records. Throws json::DecodeError
// when the text is not JSON, not an array, or one record has the wrong shape.
QList<Track> decodeTracks(const QByteArray& bytes);

class LibraryError : public Error {
public:
    enum Case { audioNotDownloaded };

    explicit LibraryError(Case which);
    Case which() const { return m_case; }

private:
    Case m_case;
};

// The file the track uses on this device. Throws LibraryError when the track has no
// bookmark, or the bookmark's error when the file cannot be found.
QString resolveMediaURL(const Track& track);
// The file the track uses on this device when it is there; never throws.
std::optional<QString> existingMediaFile(const Track& track);

} // namespace karvel
