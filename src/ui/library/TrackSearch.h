#pragma once

#include "library/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace karvel {

// What the library's search field asks for: every word of the query must appear in the
// title, the artist or the lyrics' words (not their time tags). Case, full-width and
// half-width forms do not matter; an empty query keeps every track.
class TrackSearch {
public:
    explicit TrackSearch(const QString& query);

    bool isEmpty() const { return m_words.isEmpty(); }
    bool matches(const Track& track) const;
    QList<Track> filter(const QList<Track>& tracks) const;

private:
    QStringList m_words;
};

} // namespace karvel
