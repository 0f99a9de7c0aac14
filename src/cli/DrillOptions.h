#pragma once

#include "cli/Arguments.h"
#include "playback/dsp/Drill.h"

#include <functional>
#include <optional>

namespace karvel::cli {

// The options `render` takes for a drill of its A-B passage.
inline const QStringList kDrillValueOptions{QStringLiteral("--repeat"), QStringLiteral("--gap"), QStringLiteral("--count-in"),
                                            QStringLiteral("--bpm"), QStringLiteral("--trainer"), QStringLiteral("--lrc"),
                                            QStringLiteral("--line")};
inline const QStringList kDrillFlags{QStringLiteral("--echo-gap"), QStringLiteral("--count-in-first")};

// The drill the options describe, none without --repeat. A count-in without --bpm goes at
// `songTempo()`, asked only then. Throws karvel::Error for values a drill cannot have.
std::optional<dsp::Drill> drillFrom(const Arguments& arguments, const QString& usage,
                                    const std::function<std::optional<double>()>& songTempo);

// A passage of the music, in seconds.
struct Passage {
    double from = 0;
    double to = 0;
};

// From the time of lyric line --line (from 1) of the LRC file --lrc to the next line's, or to the
// end of the song for the last; none without --lrc.
std::optional<Passage> lyricLinePassage(const Arguments& arguments, const QString& usage, double duration);

} // namespace karvel::cli
