/*
 * Reads an LRC file as UTF-8, parses it with parseLRC and prints the lines as one JSON array on
 * one line, in the order parseLRC returns them.
 */
#include "cli/LyricsCommand.h"

#include "cli/Arguments.h"
#include "library/LyricLine.h"
#include "cli/Output.h"
#include "shared/FileServices.h"
#include "shared/Json.h"

namespace karvel::cli {

int runLyricsCommand(const QStringList& words)
{
    const Arguments arguments(words, {}, {});
    arguments.requirePositional(1, QStringLiteral("lyrics FILE.lrc"));
    const QString path = arguments.positional(0);
    // A file that cannot be read is an Error naming the path; an empty file still parses and
    // prints an empty array.
    const std::optional<QByteArray> bytes = files::readWholeFile(path);
    if (!bytes)
        throw Error(QStringLiteral("歌詞ファイル「%1」を読み込めませんでした。").arg(path));

    json::Ordered array = json::Ordered::array();
    for (const LyricLine& line : parseLRC(QString::fromUtf8(*bytes)))
        array.push_back({{"time", json::number(line.time)}, {"text", json::utf8(line.text)}});
    printBytes(json::encode(array));
    return 0;
}

} // namespace karvel::cli
