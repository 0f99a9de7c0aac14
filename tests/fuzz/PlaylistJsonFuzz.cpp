// The playlist file decoder on any bytes: it either refuses them with a DecodeError or gives
// playlists that are written and read back unchanged.
#include "playlists/Playlist.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <optional>

using karvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<QList<karvel::Playlist>> playlists;
    try {
        playlists = karvel::decodePlaylists(bytes);
    } catch (const karvel::json::DecodeError&) {
        return 0;
    }
    karvel::json::Ordered array = karvel::json::Ordered::array();
    for (const karvel::Playlist& playlist : *playlists)
        array.push_back(karvel::encodePlaylist(playlist));
    require(karvel::decodePlaylists(karvel::json::encode(array)) == *playlists, "playlists read back as written");
    return 0;
}
