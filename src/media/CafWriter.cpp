/*
 * Writes a span of a planar float buffer as a Core Audio Format file of 32-bit float linear PCM.
 * writeCafFloat32 checks the range, opens a PartialFile, writes the big-endian header built by
 * cafHeader, then the samples interleaved in blocks by writeInterleaved. Only a successful close
 * in keep disarms the removal guard, so any throw along the way leaves no file at the path.
 * Samples go out in native byte order, and the header flags record which order that is.
 */
#include "media/MediaServices.h"

#include "media/MediaErrors.h"
#include "media/RemovalGuard.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace karvel::media {

namespace {

// Core Audio Format constants.
constexpr std::uint32_t linearPcmFormat = 0x6c70636d; // 'lpcm'
// Format flags of the desc chunk: floatFlag marks IEEE float samples, littleEndianFlag marks
// little-endian ones; without it they are big-endian.
constexpr std::uint32_t floatFlag = 1;
constexpr std::uint32_t littleEndianFlag = 2;
// Body of the desc chunk: an 8-byte sample rate plus six 4-byte fields, 8 + 24 = 32.
constexpr std::int64_t descChunkSize = 32;
// For stereo one write is 16384 × 2 × 4 = 131072 bytes.
constexpr FrameCount framesPerWrite = 16384;

// CAF headers are big-endian; the samples are written in the machine's order, which the flags state.
class BigEndianBytes {
public:
    // The array type only accepts a four-character literal with its terminator; the terminator is
    // not written.
    void tag(const char (&fourCharacters)[5]) { m_bytes.insert(m_bytes.end(), fourCharacters, fourCharacters + 4); }
    void u16(std::uint16_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
    const std::vector<char>& bytes() const { return m_bytes; }

private:
    void put(std::uint64_t value, int size)
    {
        // Most significant byte first: u16(1) appends 00 then 01.
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            m_bytes.push_back(char((value >> shift) & 0xff));
    }
    std::vector<char> m_bytes;
};

std::vector<char> cafHeader(double sampleRate, int channels, FrameCount frames)
{
    // Packed interleaved frames, e.g. stereo gives 2 × 4 = 8 bytes.
    const std::uint32_t bytesPerFrame = std::uint32_t(channels) * sizeof(float);
    BigEndianBytes header;
    header.tag("caff");
    header.u16(1); // file version
    header.u16(0); // file flags
    header.tag("desc");
    header.u64(descChunkSize);
    header.f64(sampleRate);
    header.u32(linearPcmFormat);
    header.u32(floatFlag | (std::endian::native == std::endian::little ? littleEndianFlag : 0));
    header.u32(bytesPerFrame);
    header.u32(1); // frames per packet
    header.u32(std::uint32_t(channels));
    header.u32(32); // bits per channel
    header.tag("data");
    // Counts the 4-byte edit count before the samples: 1000 stereo frames give 4 + 8000 = 8004.
    header.u64(4 + std::uint64_t(frames) * bytesPerFrame); // edit count, then the samples
    header.u32(0); // edit count
    return header.bytes();
}

// A file being written; removed again unless `keep` is called.
class PartialFile {
public:
    explicit PartialFile(const QString& path) : m_path(path)
    {
        // O_TRUNC replaces any existing file; O_CLOEXEC keeps the descriptor out of child
        // processes.
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_descriptor < 0)
            throw errors::writeFailed(path, errors::systemCause(errno));
        // Armed only after the open succeeds, so a failed open never removes a file already at the
        // path.
        m_removal.arm(path);
    }
    // Members are destroyed after this body, so the descriptor is closed before the guard removes
    // the file.
    ~PartialFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    void write(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_descriptor, data, size);
            // An interrupted write is retried; a partial write advances and loops for the rest.
            if (written < 0 && errno == EINTR)
                continue;
            // A zero-byte write is reported as EIO so the loop cannot spin for ever.
            if (written <= 0)
                throw errors::writeFailed(m_path, errors::systemCause(written < 0 ? errno : EIO));
            data += written;
            size -= std::size_t(written);
        }
    }

    void keep()
    {
        // The descriptor is cleared first so the destructor never closes it again, even when close
        // fails and the throw leaves the file to be removed.
        const int descriptor = std::exchange(m_descriptor, -1);
        if (::close(descriptor) != 0)
            throw errors::writeFailed(m_path, errors::systemCause(errno));
        m_removal.keep();
    }

private:
    QString m_path;
    int m_descriptor = -1;
    RemovalGuard m_removal;
};

void writeInterleaved(PartialFile& file, const AudioBuffer& buffer, FrameCount first, FrameCount count)
{
    const std::size_t channels = buffer.channels.size();
    // Sized for one write and reused; a short span gets a smaller block.
    std::vector<float> block(std::size_t(std::min(count, framesPerWrite)) * channels);
    for (FrameCount done = 0; done < count;) {
        const FrameCount frames = std::min(framesPerWrite, count - done);
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // Sample of channel c in frame f goes to f × channels + c, e.g. stereo frame 3 right
            // at index 7.
            const float* source = buffer.channels[channel].data() + first + done;
            for (FrameCount frame = 0; frame < frames; ++frame)
                block[std::size_t(frame) * channels + channel] = source[frame];
        }
        file.write(reinterpret_cast<const char*>(block.data()), std::size_t(frames) * channels * sizeof(float));
        done += frames;
    }
}

} // namespace

void writeCafFloat32(const QString& path, const AudioBuffer& buffer, FrameCount first, FrameCount count)
{
    // The negated comparison also rejects a NaN sample rate.
    if (buffer.channelCount() == 0 || count <= 0 || !(buffer.sampleRate > 0))
        throw errors::writeFailed(path, QStringLiteral("書き出す音声がありません"));
    // Compared as size − count rather than first + count, avoiding overflow for a huge `first`; a
    // count beyond the size makes the bound negative, so every `first` fails.
    const auto holdsRange = [&](const std::vector<float>& channel) { return first >= 0 && first <= FrameCount(channel.size()) - count; };
    if (!std::all_of(buffer.channels.begin(), buffer.channels.end(), holdsRange))
        throw errors::writeFailed(path, QStringLiteral("書き出す範囲が音声の範囲を超えています"));
    try {
        PartialFile file(path);
        // The header records `count`, the frames written, not the buffer's length.
        const std::vector<char> header = cafHeader(buffer.sampleRate, buffer.channelCount(), count);
        file.write(header.data(), header.size());
        writeInterleaved(file, buffer, first, count);
        file.keep();
    } catch (const std::bad_alloc&) {
        throw errors::writeFailed(path, errors::outOfMemoryCause());
    }
}

} // namespace karvel::media
