#pragma once

#include "playback/dsp/Drill.h"

#include <functional>
#include <optional>

namespace karvel {

// The engine's drill as the player's drill controls use it; tests drive them with a fake. Main
// thread only.
class DrillTransport {
public:
    virtual ~DrillTransport() = default;

    // None: the loop plays on as before.
    virtual void setDrill(std::optional<dsp::Drill> drill) = 0;
    // The pass heard or waited for, from 1 (0 without a drill), and the trainer's share of the set
    // speed in it, in percent.
    virtual int drillPass() const = 0;
    virtual double drillSpeedPercent() const = 0;
    virtual void setDrillPassChangedHandler(std::function<void()> handler) = 0;
    // Called when a drill has played its last pass and playback paused at A.
    virtual void setDrillStoppedHandler(std::function<void()> handler) = 0;
};

} // namespace karvel
