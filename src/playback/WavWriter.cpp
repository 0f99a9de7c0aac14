/*
 * Builds a 58-byte header for a stereo 32-bit float WAV and then streams the samples through a
 * QSaveFile, interleaved left then right, so the target path is replaced only when commit
 * succeeds. The header holds a RIFF chunk containing an 18-byte fmt chunk, a fact chunk and the
 * data chunk's header. Any failure throws an Error naming the file, including a data size too
 * large for RIFF's 32-bit size fields.
 */
#include "playback/WavWriter.h"

#include "shared/Error.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdint>
#include <limits>

namespace karvel::playback {

namespace {

void appendLittleEndian(QByteArray& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

Error writeError(const QString& path, const QString& cause)
{
    return Error(QStringLiteral("「%1」を書き出せませんでした。%2。").arg(QFileInfo(path).fileName(), cause));
}

} // namespace

void writeStereoFloatWav(const QString& path, const dsp::StereoBuffer& audio, int sampleRate)
{
    constexpr int kChannels = 2;
    constexpr int kBytesPerSample = 4;
    // Computed in 64 bits so the check below sees the true size; for example, 44100 frames give
    // 44100 × 2 × 4 = 352800 bytes.
    const std::uint64_t dataBytes = std::uint64_t(audio.frameCount()) * kChannels * kBytesPerSample;
    // RIFF sizes are 32-bit.
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 64)
        throw writeError(path, QStringLiteral("WAV ファイルには長すぎます"));

    QByteArray header;
    header.append("RIFF");
    // This is 4 for the WAVE tag, 26 for the fmt chunk (an 8-byte header plus an 18-byte body), 12
    // for the fact chunk and 8 for the data chunk header, followed by the samples.
    appendLittleEndian(header, std::uint32_t(4 + 26 + 12 + 8 + dataBytes), 4);
    header.append("WAVEfmt ");
    appendLittleEndian(header, 18, 4);
    appendLittleEndian(header, 3, 2); // IEEE float
    appendLittleEndian(header, kChannels, 2);
    appendLittleEndian(header, std::uint32_t(sampleRate), 4);
    // The byte rate is one 8-byte frame per sample, e.g. 48000 × 8 = 384000 bytes a second.
    appendLittleEndian(header, std::uint32_t(sampleRate) * kChannels * kBytesPerSample, 4);
    appendLittleEndian(header, kChannels * kBytesPerSample, 2);
    appendLittleEndian(header, 8 * kBytesPerSample, 2);
    appendLittleEndian(header, 0, 2);
    header.append("fact");
    appendLittleEndian(header, 4, 4);
    appendLittleEndian(header, std::uint32_t(audio.frameCount()), 4);
    header.append("data");
    appendLittleEndian(header, std::uint32_t(dataBytes), 4);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file.errorString());
    file.write(header);
    std::vector<float> interleaved;
    // Interleaving 65536 frames at a time bounds the scratch buffer at 512 KiB, however long the
    // audio is.
    constexpr dsp::FramePosition kChunk = 65536;
    for (dsp::FramePosition first = 0; first < audio.frameCount(); first += kChunk) {
        const dsp::FramePosition count = std::min(kChunk, audio.frameCount() - first);
        interleaved.resize(size_t(2 * count));
        for (dsp::FramePosition i = 0; i < count; ++i) {
            interleaved[size_t(2 * i)] = audio.left[size_t(first + i)];
            interleaved[size_t(2 * i + 1)] = audio.right[size_t(first + i)];
        }
        file.write(reinterpret_cast<const char*>(interleaved.data()), qint64(interleaved.size() * sizeof(float)));
    }
    if (!file.commit())
        throw writeError(path, file.errorString());
}

} // namespace karvel::playback
