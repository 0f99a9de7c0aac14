#include "library/LyricsFile.h"

#include "library/FileServices.h"
#include "shared/Error.h"

#include <QStringDecoder>

namespace karvel {

QString readLyricsFile(const QString& path)
{
    const auto bytes = files::readWholeFile(path);
    if (!bytes)
        throw Error(QStringLiteral("「%1」を読み込めませんでした。").arg(files::fileName(path)));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("「%1」はUTF-8のテキストではないため読み込めませんでした。UTF-8で保存し直してください。").arg(files::fileName(path)));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace karvel
