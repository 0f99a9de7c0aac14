// The LRC parser on any text: it never fails, and what it returns is sorted, timed and
// trimmed.
#include "library/LyricLine.h"

#include "FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <limits>

using karvel::fuzz::require;

namespace {

// The characters the parser is required to trim from both ends of a line: vertical breaks, tab and
// every Unicode space separator.
bool isBreakOrTrimmed(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x0085) || c == QChar(0x2028)
        || c == QChar(0x2029) || c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Invalid UTF-8 turns into replacement characters, so any byte string gives some text to
    // parse.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<karvel::LyricLine> lines = karvel::parseLRC(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const karvel::LyricLine& line = lines[i];
        require(std::isfinite(line.time), "times are finite");
        // Equal times pass; lines need only be in non-decreasing order.
        require(i == 0 || lines[i - 1].time <= line.time, "lines are sorted by time");
        require(!line.text.isEmpty(), "no line without text");
        require(!isBreakOrTrimmed(line.text.front()) && !isBreakOrTrimmed(line.text.back()), "text is trimmed");
        // Only these four breaks are banned inside the text; tabs, spaces and the other trimmed
        // characters may stay inside.
        for (const QChar c : line.text)
            require(c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029), "text holds no line break");
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // At minus infinity every line still lies ahead; at plus infinity the last line, latest after
    // sorting, must be the one current.
    require(!karvel::currentLineID(lines, -infinity), "nothing is current before the first line");
    require(lines.isEmpty() || karvel::currentLineID(lines, infinity) == lines.last().id, "the last line is current at the end");
    return 0;
}
