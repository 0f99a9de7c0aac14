// What recording costs: captured blocks of 20 ms (float, 44.1 kHz stereo, a tone with noise)
// go through the recorder's pipe and encoder into a fragmented .m4a as fast as they can, and the
// process's CPU time is divided by the length of sound written: the share of one core that
// recording in real time takes. Prints the share; never fails a build.
//
//   import_recording_cost_bench [--seconds S]

#include "BenchSupport.h"

#include "import/AudioRecorder.h"
#include "import/RecordingEncoder.h"
#include "media/MediaServices.h"

#include <QAudioFormat>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    using namespace karvel;
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Sound to record."), QStringLiteral("seconds"), QStringLiteral("300")});
    parser.addHelpOption();
    parser.process(application);
    const int seconds = std::max(1, parser.value(QStringLiteral("seconds")).toInt());

    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    constexpr int blockFrames = 882;
    std::vector<float> block(blockFrames * 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int i = 0; i < blockFrames; ++i)
        block[size_t(2 * i)] = block[size_t(2 * i + 1)] = 0.4f * float(std::sin(2 * M_PI * 441 * i / 44100.0)) + noise(random);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recording.m4a"));
    try {
        media::probeAudio(path); // loads the media module before the clock starts
    } catch (const Error&) {
    }
    const double cpuBefore = bench::processCpuSeconds();
    double wall = bench::wallSeconds([&] {
        RecordingEncoder encoder(media::openRecording(path, {44100, 2}), 2);
        RecordingPipe pipe(format, encoder);
        const auto bytes = qint64(block.size() * sizeof(float));
        for (int i = 0; i < seconds * 50; ++i)
            pipe.write(reinterpret_cast<const char*>(block.data()), bytes);
        encoder.finish();
    });
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    std::printf("recorded %d s of 44.1 kHz stereo into fragmented AAC in %.2f s of wall time\n", seconds, wall);
    std::printf("CPU %.3f s: %.2f %% of one core while recording in real time (goal under 3 %%)\n", cpu, 100 * cpu / seconds);
    std::printf("written file decodes to %.1f s\n", media::probeAudio(path).durationSeconds());
    return 0;
}
