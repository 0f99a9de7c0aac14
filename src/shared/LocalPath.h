#pragma once

#include <QByteArray>
#include <QString>

namespace karvel {

// File names on Linux are bytes, and not every name is UTF-8. Qt reads a stray byte as U+FFFD and
// so loses the way back to the file; here each stray byte becomes a lone surrogate U+DC80–U+DCFF
// (as Python's "surrogateescape" does), so the text names the same file again byte for byte.
// Valid UTF-8 reads as itself.
QString pathFromLocalBytes(const QByteArray& bytes);
QByteArray localBytesOfPath(const QString& path);

} // namespace karvel
