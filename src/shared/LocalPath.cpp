/*
 * Converts between raw file-name bytes and QString. Runs of valid UTF-8 are decoded in bulk, and
 * each byte that starts no well-formed sequence maps to one code unit in U+DC80–U+DCFF.
 * localBytesOfPath reverses the mapping, so a name read in comes back as the same bytes.
 */
#include "shared/LocalPath.h"

namespace karvel {

namespace {

constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates, nothing
// past U+10FFFF), or 0.
qsizetype sequenceLength(const QByteArray& bytes, qsizetype at)
{
    // Reads past the end as 0, which is never a continuation byte, so a sequence cut short by the
    // end yields 0 rather than reading out of bounds.
    const auto byte = [&bytes](qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : quint8(0); };
    const auto continuation = [&byte](qsizetype i) { return (byte(i) & 0xC0) == 0x80; };
    const quint8 lead = byte(at);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const quint8 second = byte(at + 1);
        // After E0 the second byte must be A0 or more to exclude overlong forms; after ED it must
        // be 9F or less to exclude the surrogates U+D800–U+DFFF.
        const bool inRange = lead == 0xE0 ? second >= 0xA0 : lead == 0xED ? second <= 0x9F : true;
        return inRange && continuation(at + 1) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const quint8 second = byte(at + 1);
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        const bool inRange = lead == 0xF0 ? second >= 0x90 : lead == 0xF4 ? second <= 0x8F : true;
        return inRange && continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

QString pathFromLocalBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = sequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + runStart, at - runStart);
        // Stray byte 0xB5 becomes 0xDC80 - 0x80 + 0xB5 = U+DCB5; bytes below 0x80 always decode,
        // so only 0x80–0xFF reach here.
        text += QChar(char16_t(kFirstEscape - 0x80 + quint8(bytes[at])));
        runStart = ++at;
    }
    text += QString::fromUtf8(bytes.constData() + runStart, bytes.size() - runStart);
    return text;
}

QByteArray localBytesOfPath(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < path.size(); ++at) {
        const char16_t unit = path[at].unicode();
        // A low surrogate right after a high one is half of a valid pair, not an escape, so it
        // stays in the UTF-8 run.
        const bool pairedLow = at > 0 && path[at - 1].isHighSurrogate();
        if (unit < kFirstEscape || unit > kLastEscape || pairedLow)
            continue;
        bytes += QStringView(path).mid(runStart, at - runStart).toUtf8();
        // U+DCB5 turns back into the byte 0xB5.
        bytes += char(unit - kFirstEscape + 0x80);
        runStart = at + 1;
    }
    bytes += QStringView(path).mid(runStart).toUtf8();
    return bytes;
}

} // namespace karvel
