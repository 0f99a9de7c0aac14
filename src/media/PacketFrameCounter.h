#pragma once

#include "media/FfmpegHandles.h"
#include "media/MediaServices.h"

#include <optional>

namespace karvel::media {

// Counts the frames a full decode yields from the packets alone, by the rules FFmpeg's decoding
// applies: each packet decodes to its duration (or to the codec's fixed frame size), less the
// encoder delay and padding that its side data carries; a packet flagged for discarding yields
// nothing. Only for codecs where that holds exactly.
class PacketFrameCounter {
public:
    static std::optional<PacketFrameCounter> forStream(const AVStream& stream);

    // Returns false when the packet's length is unknown, so the count cannot be exact.
    bool add(const AVPacket& packet);
    // Takes back the last packet: it turned out not to decode.
    void dropLast() { m_total -= m_lastYield; }
    FrameCount frames() const { return m_total; }

    // Whether a packet decodes alone, so that the last one can be tried without the others.
    bool packetsDecodeAlone() const { return m_packetsDecodeAlone; }

private:
    PacketFrameCounter(const AVStream& stream, int fixedFrameSize, bool packetsDecodeAlone);

    AVRational m_timeBase;
    int m_sampleRate;
    int m_fixedFrameSize;
    bool m_packetsDecodeAlone;
    FrameCount m_total = 0;
    FrameCount m_pendingSkip = 0;
    FrameCount m_lastYield = 0;
};

} // namespace karvel::media
