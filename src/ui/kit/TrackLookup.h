#pragma once

#include "library/Library.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// How the screens' controllers name and find tracks and playlists: QML passes ids as
// upper-case UUID text, empty for none.

// The null id for empty or malformed text, which then names nothing in a store.
QUuid idFromText(const QString& text);
// Empty text for the null id.
QString textFromID(const QUuid& id);

// The track as the library holds it now; none without a library or for an id it lacks.
std::optional<Track> findTrack(const Library* library, const QUuid& id);

} // namespace karvel
