#pragma once

#include "playback/dsp/Drill.h"

#include <optional>

namespace karvel {

// The drill options as the player offers them, kept apart from the engine's Drill so that they can
// be remembered as chosen (a set tempo stays set while the song's tempo is used, a trainer switched
// off keeps its steps).
struct DrillSetup {
    static constexpr int kMostPasses = 99;
    static constexpr int kLinePassesWhenEndless = 2;
    static constexpr double kSlowestBpm = 30;
    static constexpr double kFastestBpm = 300;

    int passes = dsp::Drill::kEndless;
    bool playOnAfterLastPass = false;
    double gapSeconds = 0;
    bool echoGap = false;
    int countInClicks = 0;
    bool countInEveryPass = true;
    bool countInAtSongTempo = true;
    double countInBpm = dsp::CountIn::kDefaultBpm;
    bool trainerOn = false;
    double trainerStartPercent = 60;
    double trainerStepPercent = 5;
    int trainerEveryPasses = 2;
    double trainerTargetPercent = 100;

    bool operator==(const DrillSetup&) const = default;

    // `songBpm`: the song's analysed tempo, if any.
    dsp::Drill toDrill(std::optional<double> songBpm) const
    {
        dsp::Drill drill;
        drill.passes = passes;
        drill.playOnAfterLastPass = playOnAfterLastPass;
        drill.gapSeconds = gapSeconds;
        drill.echoGap = echoGap;
        drill.countIn = countInAtSongTempo ? dsp::CountIn::atSongTempo(countInClicks, countInEveryPass, songBpm)
                                           : dsp::CountIn::atSetTempo(countInClicks, countInEveryPass, countInBpm);
        if (trainerOn)
            drill.trainer = dsp::SpeedTrainer{trainerStartPercent, trainerStepPercent, trainerEveryPasses,
                                              trainerTargetPercent};
        return drill;
    }

    // A line is drilled a set number of times and then stops, so that the next one can follow.
    DrillSetup forLine() const
    {
        DrillSetup line = *this;
        if (line.passes == dsp::Drill::kEndless)
            line.passes = kLinePassesWhenEndless;
        line.playOnAfterLastPass = false;
        return line;
    }
};

} // namespace karvel
