#pragma once

#include <QString>

namespace karvel {

// The whole file as text: UTF-8, or UTF-16 with or without a byte-order mark; U+0000 is
// dropped. Throws karvel::Error naming the file when it cannot be read or is neither (a
// Shift-JIS file, say), so nothing garbled is ever stored.
QString readLyricsFile(const QString& path);

} // namespace karvel
