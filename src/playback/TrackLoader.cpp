/*
 * Decodes a track into a shared SourceAudio on its own thread, one fixed-size stretch at a time. A
 * sequential first pass runs from the start, and jump streams from the StreamOpener fill whichever
 * missing stretch the listener or the loop needs next. Each finished stretch is published to the
 * source and the peak summary and counted under m_mutex, which waitUntilPlayable and fractionDone
 * read. setListener and setLoop, called from other threads, only store atomics and wake the
 * loader. For a file-backed mapping the loader also keeps stretches near the listener, the
 * previous listener and the loop resident, releasing the farthest ones when over budget; this
 * continues after decoding ends, until stop.
 */
#include "playback/TrackLoader.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace karvel::playback {

namespace {

using dsp::FramePosition;
// The stretch is the unit of decoding, publishing and residency; a stretch counts as published
// when its first frame is.
constexpr FramePosition kStretch = dsp::SourceAudio::kReadyFrames;
// How far ahead of the listener the sound must be decoded: at 4x, ten seconds of the track last 2.5 s.
constexpr double kLeadSeconds = 10.0;
// Kept in memory behind the listener too, for the stretcher's start pad and short jumps back.
constexpr double kTrailSeconds = 1.0;
// A first pass this few stretches short of the listener's gap gets there sooner than a jump would.
constexpr FramePosition kNearStretches = 2;
// Reverse before the end is decoded is filled backwards this many stretches (about 2.7 s) at a time.
constexpr FramePosition kBackwardStretches = 8;
// Decoded stretches ahead of the first pass are skipped by a jump when they are this many.
constexpr FramePosition kSkippedByJump = 4;
constexpr auto kResidencyInterval = std::chrono::milliseconds(20);
constexpr int kLoaderNiceness = 5;
// The frames on each side of a position that must be decoded, and resident, before playback there
// counts as ready.
constexpr FramePosition kAroundFrames = 4096;

// Integer division: frames 0 to kStretch-1 fall in stretch 0.
FramePosition stretchOf(FramePosition frame)
{
    return frame / kStretch;
}

} // namespace

// m_stretchCount rounds the capacity up, not the frame count, since the frame count can later be
// cut short. Jump streams are used only when the first stream jumps exactly.
TrackLoader::TrackLoader(std::shared_ptr<dsp::SourceAudio> source, std::shared_ptr<dsp::PeakSummary> summary,
                         std::unique_ptr<media::DecodedAudioStream> fromStart, StreamOpener open,
                         std::size_t residentBudgetBytes)
    : m_source(std::move(source))
    , m_summary(std::move(summary))
    , m_open(std::move(open))
    , m_residentBudgetBytes(residentBudgetBytes)
    , m_stretchCount((m_source->capacity() + kStretch - 1) / kStretch)
    , m_streamsJump(fromStart->jumpsExactly())
{
    m_sequential.stream = std::move(fromStart);
    const dsp::SampleMapping* mapping = m_source->mapping();
    if (mapping && mapping->isFileBacked())
        m_resident = std::make_unique<std::atomic<bool>[]>(std::size_t(m_stretchCount));
    // The thread starts last, so run() sees every member initialised.
    m_thread = std::thread([this] { run(); });
}

TrackLoader::~TrackLoader()
{
    stop();
}

void TrackLoader::stop()
{
    m_stopping.store(true, std::memory_order_relaxed);
    m_changed.notify_all();
    // The joinable check lets the destructor call stop again after an explicit stop.
    if (m_thread.joinable())
        m_thread.join();
}

void TrackLoader::waitUntilPlayable()
{
    std::unique_lock lock(m_mutex);
    // Wakes once one stretch is published or the loader has finished.
    m_changed.wait(lock, [this] { return m_publishedCount > 0 || hasFinished(); });
    // Throws only when nothing was published: after a partial failure the track stays playable up
    // to where its sound stops.
    if (m_publishedCount == 0 && m_failure)
        std::rethrow_exception(m_failure);
}

void TrackLoader::setListener(FramePosition frame, bool reversed)
{
    // The old position is kept so keepResident also holds the area just left, for example right
    // after a seek.
    m_previousListener.store(m_listener.exchange(frame, std::memory_order_relaxed), std::memory_order_relaxed);
    m_reversed.store(reversed, std::memory_order_relaxed);
    m_changed.notify_all();
}

void TrackLoader::setLoop(std::optional<FramePosition> first, std::optional<FramePosition> end)
{
    // A loop missing either end, or whose end is not after its start, is stored as -1, which
    // wantedStretch and keepResident read as no loop.
    const bool holds = first && end && *end > *first;
    m_loopFirst.store(holds ? *first : -1, std::memory_order_relaxed);
    m_loopEnd.store(holds ? *end : -1, std::memory_order_relaxed);
    m_changed.notify_all();
}

bool TrackLoader::isReadyAround(FramePosition frame) const
{
    // The stretcher's start pad before it, and the first blocks after it.
    const FramePosition first = std::max<FramePosition>(frame - kAroundFrames, 0);
    const FramePosition end = std::min(frame + kAroundFrames, m_source->frameCount());
    // A window clipped to nothing, as on an empty track, counts as ready.
    if (end <= first)
        return true;
    if (m_source->readableFrom(first, end - first) < end - first)
        return false;
    // When residency is tracked, every stretch touching the window must also be resident.
    for (FramePosition stretch = stretchOf(first); m_resident && stretch <= stretchOf(end - 1); ++stretch) {
        if (!m_resident[std::size_t(stretch)].load(std::memory_order_acquire))
            return false;
    }
    return true;
}

double TrackLoader::fractionDone() const
{
    if (m_source->isComplete())
        return 1.0;
    std::scoped_lock lock(m_mutex);
    // The denominator is at least 1, so an empty track does not divide by zero.
    const FramePosition needed = std::max<FramePosition>(1, (m_source->frameCount() + kStretch - 1) / kStretch);
    return std::min(1.0, double(m_publishedCount) / double(needed));
}

std::exception_ptr TrackLoader::failure() const
{
    std::scoped_lock lock(m_mutex);
    return m_failure;
}

void TrackLoader::run()
{
    // Below the audio's threads and a new track's first decode: sound now matters more than the rest.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kLoaderNiceness);
    std::exception_ptr failure;
    try {
        decode();
    } catch (...) {
        failure = std::current_exception();
        // The track ends where its sound stops being there, rather than waiting at a gap for ever.
        const std::optional<FramePosition> missing = firstMissingStretch();
        if (missing)
            m_source->setFrameCount(*missing * kStretch);
        m_source->markComplete();
    }
    // Both streams are closed before the finish is published under the lock.
    m_sequential = {};
    m_jump = {};
    {
        std::scoped_lock lock(m_mutex);
        m_failure = failure;
        m_finished.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
    // After a failure, or without a file-backed mapping, the thread ends here.
    while (m_resident && !failure && !m_stopping.load(std::memory_order_relaxed)) {
        keepResident();
        waitForWork();
    }
}

void TrackLoader::decode()
{
    while (!m_stopping.load(std::memory_order_relaxed)) {
        keepResident();
        if (const std::optional<FramePosition> wanted = wantedStretch(); wanted && m_streamsJump) {
            // Example: with the first pass at stretch 10, a wanted stretch of 12 is left to it (2
            // ≤ kNearStretches), while 13 opens a jump.
            const bool firstPassComesSoon = m_sequential.stream && stretchOf(m_sequential.position()) <= *wanted
                && *wanted - stretchOf(m_sequential.position()) <= kNearStretches;
            if (!firstPassComesSoon) {
                fillFrom(*wanted);
                continue;
            }
        }
        if (m_sequential.stream) {
            // A false return ends the first pass: at the end of the stream, on stop, or at
            // capacity.
            if (advanceStretch(m_sequential))
                skipDecodedAhead();
            else
                m_sequential = {};
            continue;
        }
        const std::optional<FramePosition> missing = firstMissingStretch();
        if (!missing) {
            m_source->markComplete();
            return;
        }
        // Without exact jumps only the first pass ever wrote, so the track ends where it stopped.
        if (!m_streamsJump) {
            // Only the first pass writes here, so nothing lies beyond where it stopped.
            m_source->setFrameCount(*missing * kStretch);
            m_source->markComplete();
            return;
        }
        fillFrom(*missing);
    }
}

bool TrackLoader::advanceStretch(Cursor& cursor)
{
    const FramePosition stretch = stretchOf(cursor.position());
    const FramePosition stretchEnd = std::min((stretch + 1) * kStretch, m_source->capacity());
    // An already published stretch is read through without being written, so the cursor keeps its
    // place in the stream.
    const bool writing = !isPublished(stretch);
    FramePosition position = cursor.position();
    while (position < stretchEnd) {
        const auto pieceFrames = [&] { return FramePosition(cursor.piece->front().size()); };
        if (!cursor.piece || cursor.used == pieceFrames()) {
            if (m_stopping.load(std::memory_order_relaxed))
                return false;
            // The stream position is taken before next(), so pieceStart is the frame at which the
            // new piece begins.
            cursor.pieceStart = cursor.stream->position();
            cursor.used = 0;
            cursor.piece = cursor.stream->next();
            if (!cursor.piece) {
                m_source->setFrameCount(position);
                // A partial last stretch is published only if it received at least one frame.
                if (writing && position > stretch * kStretch)
                    publishStretch(stretch);
                return false;
            }
            continue;
        }
        // Copies the lesser of what is left in the piece and in the stretch; the rest of the piece
        // carries over to the next stretch.
        const FramePosition count = std::min(pieceFrames() - cursor.used, stretchEnd - position);
        if (writing) {
            for (int c = 0; c < m_source->channelCount(); ++c)
                std::memcpy(m_source->writableChannel(c) + position, (*cursor.piece)[std::size_t(c)].data() + cursor.used,
                            std::size_t(count) * sizeof(float));
        }
        cursor.used += count;
        position += count;
    }
    if (stretchEnd >= m_source->capacity()) {
        // Longer than its container said, and than the room allowed for that: it ends here.
        m_source->setFrameCount(stretchEnd);
        if (writing)
            publishStretch(stretch);
        return false;
    }
    if (writing)
        publishStretch(stretch);
    return true;
}

void TrackLoader::publishStretch(FramePosition stretch)
{
    m_summary->add(stretch * kStretch, kStretch);
    m_source->publish(stretch * kStretch);
    // exchange stops a stretch already marked by makeResident from being counted twice.
    if (m_resident && !m_resident[std::size_t(stretch)].exchange(true))
        ++m_residentCount;
    {
        std::scoped_lock lock(m_mutex);
        ++m_publishedCount;
    }
    m_changed.notify_all();
}

bool TrackLoader::isPublished(FramePosition stretch) const
{
    return m_source->isPublished(stretch * kStretch);
}

std::optional<FramePosition> TrackLoader::wantedStretch() const
{
    const FramePosition total = m_source->frameCount();
    if (total <= 0)
        return std::nullopt;
    const auto lead = FramePosition(kLeadSeconds * m_source->sampleRate);
    // The listener is clamped into the track, so a seek past the end looks at the last frame.
    const FramePosition listener = std::clamp<FramePosition>(m_listener.load(std::memory_order_relaxed), 0, total - 1);
    const auto firstMissing = [&](FramePosition from, FramePosition to, FramePosition step) -> std::optional<FramePosition> {
        for (FramePosition stretch = from; step > 0 ? stretch <= to : stretch >= to; stretch += step) {
            if (!isPublished(stretch))
                return stretch;
        }
        return std::nullopt;
    };
    // From a little behind the listener: a jump is played once the frames around it are there.
    std::optional<FramePosition> wanted = m_reversed.load(std::memory_order_relaxed)
        ? firstMissing(stretchOf(std::min(listener + kAroundFrames, total - 1)), stretchOf(std::max<FramePosition>(listener - lead, 0)), -1)
        : firstMissing(stretchOf(std::max<FramePosition>(listener - kAroundFrames, 0)), stretchOf(std::min(listener + lead, total - 1)), 1);
    // The loop is scanned only when nothing near the listener is missing.
    const FramePosition loopFirst = m_loopFirst.load(std::memory_order_relaxed);
    const FramePosition loopEnd = m_loopEnd.load(std::memory_order_relaxed);
    if (!wanted && loopFirst >= 0 && loopFirst < total) {
        // The scan stops at the loop's end, lead seconds past its start, or the track's end,
        // whichever comes first; max() keeps at least the loop's first stretch.
        const FramePosition last = std::min({loopEnd, loopFirst + lead, total}) - 1;
        wanted = firstMissing(stretchOf(loopFirst), stretchOf(std::max(last, loopFirst)), 1);
    }
    return wanted;
}

void TrackLoader::fillFrom(FramePosition stretch)
{
    // An open jump stream is reused only if it already stands at this stretch.
    if (!m_jump.stream || m_jump.position() != stretch * kStretch) {
        FramePosition start = stretch;
        // Playing backwards: fill a few stretches below at once, so one jump serves seconds of sound.
        if (m_reversed.load(std::memory_order_relaxed)) {
            const FramePosition firstPass = m_sequential.stream ? stretchOf(m_sequential.position()) : -1;
            // Example: wanting stretch 20, with the first pass at 5 and 13 to 19 unpublished,
            // start drops to 13, so eight stretches are filled in one run.
            while (start > 0 && stretch - start + 1 < kBackwardStretches && start - 1 > firstPass && !isPublished(start - 1))
                --start;
        }
        m_jump = {};
        m_jump.stream = m_open(start * kStretch);
    }
    // The jump stream is dropped at its end, or when its next stretch is already published, so the
    // next round picks a fresh wanted stretch.
    if (!advanceStretch(m_jump))
        m_jump = {};
    else if (m_jump.position() < m_source->frameCount() && isPublished(stretchOf(m_jump.position())))
        m_jump = {};
}

void TrackLoader::skipDecodedAhead()
{
    if (!m_streamsJump)
        return;
    const FramePosition next = stretchOf(m_sequential.position());
    const FramePosition needed = (m_source->frameCount() + kStretch - 1) / kStretch;
    FramePosition missing = next;
    // Counts the published stretches just ahead of the first pass.
    while (missing < needed && isPublished(missing))
        ++missing;
    if (missing == next)
        return;
    if (missing >= needed) {
        m_sequential = {};
        return;
    }
    // A run of published stretches at least kSkippedByJump long is skipped by reopening past it;
    // shorter runs are read through without writing.
    if (missing - next >= kSkippedByJump) {
        m_sequential = {};
        m_sequential.stream = m_open(missing * kStretch);
    }
}

std::optional<FramePosition> TrackLoader::firstMissingStretch() const
{
    // Bounded by the frame count, so after a cut the stretches beyond it are not missing.
    const FramePosition needed = (m_source->frameCount() + kStretch - 1) / kStretch;
    for (FramePosition stretch = 0; stretch < needed; ++stretch) {
        if (!isPublished(stretch))
            return stretch;
    }
    return std::nullopt;
}

void TrackLoader::makeResident(FramePosition stretch)
{
    // Unpublished stretches are skipped: prefetching them would bring in nothing decoded.
    if (m_resident[std::size_t(stretch)].load(std::memory_order_relaxed) || !isPublished(stretch))
        return;
    m_source->mapping()->prefetch(std::size_t(stretch * kStretch), std::size_t(kStretch));
    m_resident[std::size_t(stretch)].store(true, std::memory_order_release);
    ++m_residentCount;
}

void TrackLoader::keepResident()
{
    if (!m_resident)
        return;
    const FramePosition total = m_source->frameCount();
    if (total <= 0)
        return;
    const double rate = m_source->sampleRate;
    const FramePosition listener = std::clamp<FramePosition>(m_listener.load(std::memory_order_relaxed), 0, total - 1);
    const bool reversed = m_reversed.load(std::memory_order_relaxed);
    const auto ahead = FramePosition(kLeadSeconds * rate);
    const auto behind = FramePosition(kTrailSeconds * rate);
    struct Range {
        FramePosition first;
        FramePosition last;
    };
    const auto around = [&](FramePosition frame) {
        frame = std::clamp<FramePosition>(frame, 0, total - 1);
        // Playing forwards keeps one second behind and the lead ahead; in reverse the two sides
        // swap.
        return Range{stretchOf(std::max<FramePosition>(frame - (reversed ? ahead : behind), 0)),
                     stretchOf(std::min(frame + (reversed ? behind : ahead), total - 1))};
    };
    std::vector<Range> kept{around(listener), around(m_previousListener.load(std::memory_order_relaxed))};
    if (const FramePosition loopFirst = m_loopFirst.load(std::memory_order_relaxed); loopFirst >= 0 && loopFirst < total) {
        const FramePosition loopEnd = std::min(m_loopEnd.load(std::memory_order_relaxed), total);
        kept.push_back({stretchOf(std::max<FramePosition>(loopFirst - behind, 0)),
                        stretchOf(std::max(loopFirst, std::min(loopEnd, loopFirst + ahead) - 1))});
    }
    for (const Range& range : kept) {
        for (FramePosition stretch = range.first; stretch <= range.last; ++stretch)
            makeResident(stretch);
    }

    const std::size_t stretchBytes = std::size_t(kStretch) * std::size_t(m_source->channelCount()) * sizeof(float);
    // The budget, counted in stretches: bytes per stretch are frames × channels × sizeof(float).
    const auto budget = FramePosition(m_residentBudgetBytes / stretchBytes);
    if (m_residentCount <= budget)
        return;
    // Farthest from the listener first, down to nine tenths of the budget so this runs seldom.
    const auto isKept = [&](FramePosition stretch) {
        return std::any_of(kept.begin(), kept.end(), [&](const Range& range) { return stretch >= range.first && stretch <= range.last; });
    };
    const FramePosition heard = stretchOf(listener);
    FramePosition low = 0;
    FramePosition high = m_stretchCount - 1;
    while (m_residentCount > budget * 9 / 10 && low <= high) {
        // Takes from whichever end lies farther from the heard stretch. With the heard stretch at
        // 100, low at 0 and high at 300, high goes first.
        const bool fromLow = heard - low >= high - heard;
        const FramePosition stretch = fromLow ? low++ : high--;
        if (isKept(stretch) || !m_resident[std::size_t(stretch)].load(std::memory_order_relaxed))
            continue;
        m_resident[std::size_t(stretch)].store(false, std::memory_order_release);
        m_source->mapping()->release(std::size_t(stretch * kStretch), std::size_t(kStretch));
        --m_residentCount;
    }
}

void TrackLoader::waitForWork()
{
    std::unique_lock lock(m_mutex);
    // Ends only on stop or after the interval: a wake from setListener finds the predicate false
    // and waits again.
    m_changed.wait_for(lock, kResidencyInterval, [this] { return m_stopping.load(std::memory_order_relaxed); });
}

} // namespace karvel::playback
