#include "library/LyricsFile.h"

#include "shared/FileServices.h"
#include "shared/Error.h"
#include "shared/StoredText.h"

#include <QStringDecoder>

#include <optional>

namespace karvel {

namespace {

// Windows' "Unicode" text is UTF-16, with a byte-order mark or without one. Without it, the
// ASCII of an LRC file (time tags, line ends) puts a zero in every other byte, on the high
// side of each unit.
std::optional<QStringDecoder::Encoding> utf16Encoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder::Utf16BE;
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\0')
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    }
    const qsizetype units = bytes.size() / 2;
    const auto dominates = [units](qsizetype zeros, qsizetype others) { return zeros * 4 >= units && zeros >= 4 * others + 1; };
    if (dominates(oddZeros, evenZeros))
        return QStringDecoder::Utf16LE;
    if (dominates(evenZeros, oddZeros))
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

} // namespace

QString readLyricsFile(const QString& path)
{
    const auto bytes = files::readWholeFile(path);
    if (!bytes)
        throw Error(QStringLiteral("「%1」を読み込めませんでした。").arg(files::fileName(path)));
    QStringDecoder decoder(utf16Encoding(*bytes).value_or(QStringDecoder::Utf8), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("「%1」はUTF-8のテキストではないため読み込めませんでした。UTF-8で保存し直してください。").arg(files::fileName(path)));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return storableText(text);
}

} // namespace karvel
