/*
 * Strips every U+0000 from text before it is kept, passing an absent optional through unchanged.
 */
#include "shared/StoredText.h"

namespace karvel {

QString storableText(QString text)
{
    text.remove(QChar(u'\0'));
    return text;
}

std::optional<QString> storableText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return storableText(*text);
}

} // namespace karvel
