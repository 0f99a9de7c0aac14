/*
 * Gives the media tests a reference decode made with the external ffprobe and ffmpeg tools, a
 * writer for 32-bit float WAV files, a pitch estimate for pure tones and the bracketed file name
 * used in error texts. Both tool runs go through runTool. It throws std::runtime_error carrying
 * the tool's error output when the tool does not finish, crashes or exits non-zero, so a test that
 * depends on a tool fails instead of comparing against nothing.
 */
#include "MediaTestSupport.h"

#include "TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace karvel::test {

namespace {

// Appends the low size bytes of value, least significant first, as the RIFF header fields need;
// e.g. 16 with size 4 gives the bytes 0x10, 0, 0, 0.
void appendLittleEndian(QByteArray& bytes, std::uint32_t value, int size)
{
    for (int index = 0; index < size; ++index)
        bytes.append(char((value >> (8 * index)) & 0xff));
}

QString runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // ends here too; the wait is capped at 120 seconds.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    if (output)
        *output = process.readAllStandardOutput();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

ToolDecode decodeWithFfmpegTool(const QString& path)
{
    const QString channels = runTool(QStringLiteral("ffprobe"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                      QStringLiteral("-show_entries"), QStringLiteral("stream=channels"), QStringLiteral("-of"),
                                      QStringLiteral("csv=p=0"), path});
    QByteArray samples;
    // Decodes the first audio stream to raw 32-bit little-endian float on standard output; with no
    // rate or channel options the file's own rate and layout are kept.
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
             QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
            &samples);
    ToolDecode decoded;
    decoded.channels = channels.toInt();
    decoded.interleaved.resize(std::size_t(samples.size()) / sizeof(float));
    std::memcpy(decoded.interleaved.data(), samples.constData(), decoded.interleaved.size() * sizeof(float));
    return decoded;
}

QString writeFloatWav(const QString& path, int sampleRate, int channels, const std::vector<float>& interleaved)
{
    const auto dataBytes = std::uint32_t(interleaved.size() * sizeof(float));
    QByteArray bytes("RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt
    // chunk, the 8-byte data header and then the samples, hence 36 plus the data.
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes.append("WAVEfmt ");
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 3, 2); // IEEE float
    appendLittleEndian(bytes, std::uint32_t(channels), 2);
    appendLittleEndian(bytes, std::uint32_t(sampleRate), 4);
    // Byte rate and block align for 4-byte samples: at 44100 Hz stereo that is 352800 bytes per
    // second and 8 bytes per frame.
    appendLittleEndian(bytes, std::uint32_t(sampleRate * channels * 4), 4);
    appendLittleEndian(bytes, std::uint32_t(channels * 4), 2);
    appendLittleEndian(bytes, 32, 2);
    bytes.append("data");
    appendLittleEndian(bytes, dataBytes, 4);
    bytes.append(reinterpret_cast<const char*>(interleaved.data()), qsizetype(dataBytes));
    return writeFile(path, bytes);
}

double toneFrequency(const std::vector<float>& samples, double sampleRate)
{
    // Rising crossings with hysteresis, so that coding noise near zero adds none.
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    // A quarter of the peak is the hysteresis band: a rising crossing counts only after the signal
    // has dipped below minus this value since the last counted crossing.
    const float threshold = peak / 4;
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    int crossings = 0;
    bool below = false;
    for (std::size_t index = 1; index < samples.size(); ++index) {
        if (samples[index] < -threshold)
            below = true;
        if (below && samples[index - 1] < 0 && samples[index] >= 0) {
            below = false;
            if (first < 0)
                first = std::ptrdiff_t(index);
            last = std::ptrdiff_t(index);
            ++crossings;
        }
    }
    // Empty input, silence or a single crossing leaves no period to measure.
    if (crossings < 2)
        return 0;
    // Counts whole periods between the first and last counted crossings and divides by their
    // distance in frames; e.g. 10 crossings spanning 432 frames at 48000 Hz give 9 × 48000 / 432 =
    // 1000 Hz.
    return (crossings - 1) * sampleRate / double(last - first);
}

QString quotedFileName(const QString& path)
{
    return QStringLiteral("「%1」").arg(QFileInfo(path).fileName());
}

} // namespace karvel::test
