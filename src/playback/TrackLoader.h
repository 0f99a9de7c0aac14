#pragma once

#include "media/MediaServices.h"
#include "playback/dsp/PeakSummary.h"
#include "playback/dsp/SourceAudio.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace karvel::playback {

// Opens the track's decoded stream positioned at a frame.
using StreamOpener = std::function<std::unique_ptr<media::DecodedAudioStream>(media::FrameCount first)>;

// Decodes a track into its source on a thread of its own while the track already plays. One stream
// runs from the start to the end; where the listener needs sound that pass has not reached (a jump
// ahead, the loop, reverse from the end) a second stream opened there fills it first, and the first
// pass skips what is done. For a source in a file beyond the memory budget it also keeps the pages
// around the listener and the loop in memory and gives the farthest back, until stopped.
class TrackLoader {
public:
    // `residentBudgetBytes` only matters for a source in a file.
    TrackLoader(std::shared_ptr<dsp::SourceAudio> source, std::shared_ptr<dsp::PeakSummary> summary,
                std::unique_ptr<media::DecodedAudioStream> fromStart, StreamOpener open, std::size_t residentBudgetBytes);
    ~TrackLoader();
    TrackLoader(const TrackLoader&) = delete;
    TrackLoader& operator=(const TrackLoader&) = delete;

    // Blocks until the start of the track can be played or loading has ended; rethrows a failure
    // that leaves nothing to play.
    void waitUntilPlayable();
    // Where the listener is, as a frame of the source, and which way the track plays.
    void setListener(dsp::FramePosition frame, bool reversed);
    // The loop's frames on the source, or none.
    void setLoop(std::optional<dsp::FramePosition> first, std::optional<dsp::FramePosition> end);
    // Whether the frames around `frame` can be played at once: decoded and in memory.
    bool isReadyAround(dsp::FramePosition frame) const;
    double fractionDone() const;
    // Decoding has ended: the source is complete, or `failure` says why not.
    bool hasFinished() const { return m_finished.load(std::memory_order_acquire); }
    std::exception_ptr failure() const;
    // Ends decoding (what is decoded stays playable) and the thread.
    void stop();

private:
    struct Cursor {
        std::unique_ptr<media::DecodedAudioStream> stream;
        const std::vector<std::vector<float>>* piece = nullptr;
        dsp::FramePosition pieceStart = 0;
        dsp::FramePosition used = 0;

        dsp::FramePosition position() const { return piece ? pieceStart + used : stream->position(); }
    };

    void run();
    void decode();
    bool advanceStretch(Cursor& cursor);
    void publishStretch(dsp::FramePosition stretch);
    std::optional<dsp::FramePosition> wantedStretch() const;
    void fillFrom(dsp::FramePosition stretch);
    void skipDecodedAhead();
    std::optional<dsp::FramePosition> firstMissingStretch() const;
    bool isPublished(dsp::FramePosition stretch) const;
    void keepResident();
    void makeResident(dsp::FramePosition stretch);
    void waitForWork();

    std::shared_ptr<dsp::SourceAudio> m_source;
    std::shared_ptr<dsp::PeakSummary> m_summary;
    StreamOpener m_open;
    std::size_t m_residentBudgetBytes;
    dsp::FramePosition m_stretchCount;
    Cursor m_sequential;
    Cursor m_jump;
    bool m_streamsJump;
    dsp::FramePosition m_publishedCount = 0;
    // Per stretch, file-backed sources only: its pages are mapped in.
    std::unique_ptr<std::atomic<bool>[]> m_resident;
    dsp::FramePosition m_residentCount = 0;

    std::atomic<dsp::FramePosition> m_listener{0};
    // Where the listener was before the latest jump: still heard until the device takes the jump.
    std::atomic<dsp::FramePosition> m_previousListener{0};
    std::atomic<bool> m_reversed{false};
    std::atomic<dsp::FramePosition> m_loopFirst{-1};
    std::atomic<dsp::FramePosition> m_loopEnd{-1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_finished{false};
    std::exception_ptr m_failure;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

} // namespace karvel::playback
