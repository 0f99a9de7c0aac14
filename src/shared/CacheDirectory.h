#pragma once

#include <QString>

namespace karvel {

// $XDG_CACHE_HOME/karvel: what can be made again (decoded tracks beyond the memory budget, the
// music-folder scan, audio arriving from the sync server). Not created here.
QString cacheDirectory();

} // namespace karvel
