// The library file decoder on any bytes: it agrees with reading the file as a document,
// refusing exactly what that refuses and giving the same tracks otherwise, and the tracks
// it gives are written and read back unchanged.
#include "library/Track.h"

#include "DomTrackDecoder.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <optional>

using karvel::fuzz::require;

namespace {

std::optional<QList<karvel::Track>> decodeWith(QList<karvel::Track> (*decode)(const QByteArray&), const QByteArray& bytes)
{
    try {
        return decode(bytes);
    } catch (const karvel::json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto tracks = decodeWith(karvel::decodeTracks, bytes);
    require(tracks == decodeWith(karvel::fuzz::decodeTracksFromDocument, bytes), "agrees with the document reader");
    if (!tracks)
        return 0;
    karvel::json::Ordered array = karvel::json::Ordered::array();
    for (const karvel::Track& track : *tracks)
        array.push_back(karvel::encodeTrack(track));
    require(karvel::decodeTracks(karvel::json::encode(array)) == *tracks, "tracks read back as written");
    return 0;
}
