#pragma once

#include "library/Track.h"

namespace karvel::fuzz {

// The library file read as a whole document first and then record by record: how the store
// read it before decodeTracks, kept as the reference that decodeTracks must agree with.
QList<Track> decodeTracksFromDocument(const QByteArray& bytes);

} // namespace karvel::fuzz
