#pragma once

#include <QString>

namespace karvel {

// The whole file as UTF-8 text. Throws karvel::Error naming the file when it cannot be
// read or is not valid UTF-8 (a Shift-JIS file, say), so nothing garbled is ever stored.
QString readLyricsFile(const QString& path);

} // namespace karvel
