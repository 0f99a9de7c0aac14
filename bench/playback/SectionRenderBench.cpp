// What a one-second `karvel-cli render`, `export-section` and `peaks --from/--to` cost on a
// ten-hour recording (FLAC, and an hour of MP3, whose timestamps do not allow a jump), against the
// same command made to decode the whole file (`--normalize` needs the whole file's peak). Prints
// wall time and peak memory of each and their ratios. Not a test: it never fails a build.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

// The defaults, with succeeded false, are what run returns when the spawn fails.
struct Cost {
    double seconds = 0;
    double peakMegabytes = 0;
    bool succeeded = false;
};

// Runs a program to its end, its output dropped; its own peak resident memory comes from wait4.
Cost run(const QStringList& command)
{
    // argv points into these strings' buffers, so words must stay alive until posix_spawn returns.
    std::vector<std::string> words;
    for (const QString& word : command)
        words.push_back(word.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The clock starts before the spawn, so process start-up is in the time.
    const auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only stdout is sent to /dev/null; stderr still reaches the terminal.
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn does not search PATH, so command[0] must be a full path, as the CLI path from
    // the build is.
    const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone. ru_maxrss is read as kilobytes, as on Linux,
    // hence the division by 1024 for MB.
    wait4(child, &status, 0, &usage);
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    // Success only on a normal exit with status 0; a child ended by a signal counts as failed.
    cost.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// 440 Hz sine generated by lavfi at 8000 Hz. Ten hours is 288 million samples.
bool makeRecording(const QString& path, int seconds, const QStringList& codec)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=f=440:r=8000:d=%1").arg(seconds)}
                     + codec + QStringList{path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// Each side runs once, the section first. A ratio below 1 means the section command is cheaper.
void compare(const char* what, const QStringList& section, const QStringList& whole)
{
    const Cost part = run(section);
    const Cost all = run(whole);
    if (!part.succeeded || !all.succeeded) {
        std::printf("  %-48s failed\n", what);
        return;
    }
    std::printf("  %-48s %7.2f s %8.1f MB   whole file: %7.2f s %8.1f MB   ratio time %.3f, memory %.3f\n", what,
                part.seconds, part.peakMegabytes, all.seconds, all.peakMegabytes, part.seconds / all.seconds,
                part.peakMegabytes / all.peakMegabytes);
}

} // namespace

int main()
{
    const QString cli = QStringLiteral(KARVEL_CLI_PATH);
    QTemporaryDir folder;
    const QString flac = folder.filePath(QStringLiteral("rehearsal.flac"));
    const QString mp3 = folder.filePath(QStringLiteral("rehearsal.mp3"));
    std::printf("making a ten-hour FLAC and a one-hour MP3 (8 kHz mono)...\n");
    if (!makeRecording(flac, 10 * 3600, {QStringLiteral("-c:a"), QStringLiteral("flac")})
        || !makeRecording(mp3, 3600, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("32k")})) {
        std::printf("ffmpeg could not make the recordings: nothing measured\n");
        // Returns 0 even when nothing was measured, so the benchmark never fails a build.
        return 0;
    }
    const QString out = folder.filePath(QStringLiteral("out"));
    // The one-second range starts at 18000 s for the FLAC and 1800 s for the MP3.
    for (const auto& [name, path, middle] : {std::tuple{"10 h FLAC", flac, 5 * 3600}, std::tuple{"1 h MP3", mp3, 1800}}) {
        std::printf("%s, one second from the middle:\n", name);
        const QStringList range{QStringLiteral("--from"), QString::number(middle), QStringLiteral("--to"), QString::number(middle + 1)};
        const QStringList render = QStringList{cli, QStringLiteral("render"), path, out + QStringLiteral(".wav"),
                                               QStringLiteral("--speed"), QStringLiteral("1.5")}
            + range;
        // The whole-file baseline is the same render with --normalize added.
        compare("render --speed 1.5", render, render + QStringList{QStringLiteral("--normalize")});
        compare("export-section (whole: a decode of all of it)",
                QStringList{cli, QStringLiteral("export-section"), path, out + QStringLiteral(".caf")} + range,
                QStringList{cli, QStringLiteral("peaks"), path, QStringLiteral("--count"), QStringLiteral("1")});
        // Both sides ask for 10 peaks; only the range differs.
        compare("peaks --from --to",
                QStringList{cli, QStringLiteral("peaks"), path, QStringLiteral("--count"), QStringLiteral("10")} + range,
                QStringList{cli, QStringLiteral("peaks"), path, QStringLiteral("--count"), QStringLiteral("10")});
    }
    return 0;
}
