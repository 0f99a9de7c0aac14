/*
 * Splits a command's words into positional arguments, valued options and flags. Its checks turn
 * missing or malformed input into karvel::Error, with the usage line where the shape is wrong.
 * Commands build one Arguments and then call its require and read methods.
 */
#include "cli/Arguments.h"

#include "shared/Uuid.h"

namespace karvel::cli {

Error usageError(const QString& usage)
{
    return Error(QStringLiteral("使い方: karvel-cli %1").arg(usage));
}

Arguments::Arguments(const QStringList& words, const QSet<QString>& valueOptions, const QSet<QString>& flags)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // A lone "--" and any word not starting with "--" are positional, so single-dash words
        // such as "-h" or "-3" land here.
        if (!word.startsWith(QStringLiteral("--")) || word == QStringLiteral("--")) {
            m_positional.append(word);
        } else if (valueOptions.contains(word)) {
            if (i + 1 >= words.size())
                throw Error(QStringLiteral("%1 には値が必要です。").arg(word));
            // The next word is taken whatever it looks like, so `--pitch -3` works. A repeated
            // option keeps its last value, since QMap::insert replaces.
            m_values.insert(word, words.at(++i));
        } else if (flags.contains(word)) {
            m_flags.insert(word);
        } else {
            throw Error(QStringLiteral("不明なオプションです: %1").arg(word));
        }
    }
}

void Arguments::requirePositional(int count, const QString& usage) const
{
    // The count is exact: extra positional words fail as well as missing ones.
    if (m_positional.size() != count)
        throw usageError(usage);
}

void Arguments::requireAtLeast(int count, const QString& usage) const
{
    if (m_positional.size() < count)
        throw usageError(usage);
}

std::optional<QString> Arguments::value(const QString& option) const
{
    const auto it = m_values.find(option);
    return it == m_values.end() ? std::nullopt : std::optional<QString>(*it);
}

QString Arguments::requireValue(const QString& option) const
{
    const auto text = value(option);
    if (!text)
        throw Error(QStringLiteral("%1 を指定してください。").arg(option));
    return *text;
}

std::optional<double> Arguments::number(const QString& option) const
{
    const auto text = value(option);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double parsed = text->toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("%1 の値「%2」は数値ではありません。").arg(option, *text));
    return parsed;
}

QUuid requireUuid(const QString& text)
{
    const auto id = parseUuid(text);
    if (!id)
        throw Error(QStringLiteral("「%1」は正しいIDではありません。").arg(text));
    return *id;
}

} // namespace karvel::cli
