// The Dropbox road's figures against a loopback stand-in for Dropbox (a separate process, so
// its work is not counted as ours):
//  - a folder of 5,000 entries in three pages is listed whole;
//  - a 200 MB download: the extra memory the whole process holds for it (peak resident growth,
//    every thread counted) and its speed against `curl` fetching the same URL from the same
//    server, in alternating rounds; once as is, once with the main thread held up;
//  - a sign-in redirect given to a second KARVEL process reaches the running one's window.
// Prints figures and ratios; never fails a build.
//
//   import_dropbox_bench [--entries N] [--megabytes M] [--rounds R]

#include "BenchSupport.h"

#include "app/OpenRequests.h"
#include "app/SingleInstance.h"
#include "import/DropboxClient.h"
#include "import/SignInRedirects.h"
#include "shared/AwaitTask.h"
#include "shared/Error.h"
#include "shared/EventLoopWait.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace karvel;

// A keychain that already holds a refresh token: the bench starts signed in.
class SignedInKeychain : public KeychainStore {
public:
    QCoro::Task<bool> save(QString, QString) override { co_return true; }
    QCoro::Task<std::optional<QString>> load(QString) override { co_return QStringLiteral("bench-refresh"); }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

double megabytes(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

// Forgets the peak so far, so that VmHWM afterwards is the peak of what comes next.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

void listing(DropboxClient& client, QProcess& server, long expected)
{
    server.readAllStandardOutput();
    QList<DropboxEntry> entries;
    const double seconds = bench::wallSeconds([&] { entries = awaitTask(client.listFolder(QStringLiteral("/big"))); });
    waitUntil([&] { return server.canReadLine(); }, 1000);
    QCoreApplication::processEvents();
    const QByteArray served = server.readAllStandardOutput();
    std::printf("listing: %lld of %ld entries shown, %lld pages asked, %.3f s\n", static_cast<long long>(entries.size()), expected,
                static_cast<long long>(served.count("served /2/files/list_folder")), seconds);
}

// With holdMs, the main thread is held up that long in every 50 ms, as by a window busy drawing:
// the download's reading must not depend on it.
void download(DropboxClient& client, const QUrl& base, const QString& folder, int megabytesLong, int rounds, int holdMs)
{
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, [holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); });
    if (holdMs > 0)
        hold.start(50 - holdMs);
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> extra;
    const QString apiArgument = QString::fromLatin1(DropboxClient::apiArgument(QStringLiteral("/big/take 1.m4a")));
    const QString referenceOut = folder + QStringLiteral("/curl.m4a");
    for (int round = 0; round < rounds; ++round) {
        const bool peakReset = resetPeakResident();
        const double before = bench::residentBytes();
        QString file;
        ours.push_back(bench::wallSeconds([&] { file = awaitTask(client.download(QStringLiteral("/big/take 1.m4a"))); }));
        extra.push_back(peakReset ? bench::peakResidentBytes() - before : -1);
        const qint64 size = QFileInfo(file).size();
        QFile::remove(file);
        if (size != qint64(megabytesLong) * 1024 * 1024)
            std::fprintf(stderr, "the download was %lld bytes\n", static_cast<long long>(size));

        reference.push_back(bench::wallSeconds([&] {
            bench::runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-X"), QStringLiteral("POST"),
                                                    QStringLiteral("-H"), QStringLiteral("Authorization: Bearer bench-access"),
                                                    QStringLiteral("-H"), QStringLiteral("Dropbox-API-Arg: ") + apiArgument,
                                                    QStringLiteral("-o"), referenceOut,
                                                    base.toString() + QStringLiteral("/2/files/download")});
        }));
        QFile::remove(referenceOut);
    }
    const double mb = megabytesLong;
    hold.stop();
    std::printf("download of %d MB, median of %d alternating rounds, main thread held up %d ms in every 50 ms\n", megabytesLong,
                rounds, holdMs);
    std::printf("  ours  %.2f s (%.0f MB/s)   curl  %.2f s (%.0f MB/s)   speed ratio ours/curl %.2f (goal >= 0.8)\n", bench::median(ours),
                mb / bench::median(ours), bench::median(reference), mb / bench::median(reference), bench::median(reference) / bench::median(ours));
    std::printf("  extra memory held (peak resident growth): median %.1f MB, worst %.1f MB (goal < 16 MB); by round:",
                megabytes(bench::median(extra)), megabytes(*std::max_element(extra.begin(), extra.end())));
    for (const double bytes : extra)
        std::printf(" %.1f", megabytes(bytes));
    std::printf("\n");
}

// The running window's side listens as the application does; each round starts a second KARVEL
// with a redirect and times it until the sign-in side hears of it.
void redirect(const QString& folder, int rounds)
{
    SingleInstance instance(SingleInstance::socketPathForLibrary());
    if (!instance.listen()) {
        std::printf("redirect: could not listen on the instance socket\n");
        return;
    }
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &OpenRequests::instance(), &OpenRequests::add);
    QElapsedTimer clock;
    std::optional<qint64> arrived;
    QObject::connect(&SignInRedirects::instance(), &SignInRedirects::delivered, [&] { arrived = clock.nsecsElapsed(); });

    std::vector<double> latencies;
    std::vector<double> exits;
    for (int round = 0; round < rounds; ++round) {
        arrived.reset();
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(folder);
        clock.start();
        second.start(QStringLiteral(KARVEL_APP_PATH), {QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=round%1").arg(round)});
        waitUntil([&] { return arrived.has_value() && second.state() == QProcess::NotRunning; }, 10000);
        if (!arrived) {
            std::printf("redirect: round %d never arrived\n", round);
            return;
        }
        latencies.push_back(double(*arrived) / 1e6);
        exits.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("redirect from a second process to the running window, %d rounds: median %.0f ms, worst %.0f ms (goal <= 200 ms); "
                "second process gone after median %.0f ms\n",
                rounds, bench::median(latencies), *std::max_element(latencies.begin(), latencies.end()), bench::median(exits));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // The instance socket and the library live in the bench's own folders, shared with the second process.
    qputenv("XDG_RUNTIME_DIR", folder.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("TMPDIR", folder.path().toUtf8());
    QDir().mkpath(folder.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("entries"), QStringLiteral("Entries of the listed folder."), QStringLiteral("count"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("megabytes"), QStringLiteral("Size of the download."), QStringLiteral("MB"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds."), QStringLiteral("count"), QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(application);
    const long entries = parser.value(QStringLiteral("entries")).toLong();
    const int mb = parser.value(QStringLiteral("megabytes")).toInt();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QProcess server;
    server.start(QStringLiteral(BENCH_SERVER_PATH), {QStringLiteral("--entries"), QString::number(entries), QStringLiteral("--pages"),
                                                     QStringLiteral("3"), QStringLiteral("--bytes"), QString::number(qint64(mb) * 1024 * 1024)});
    if (!server.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(server.readLine().trimmed())));

    DropboxEndpoints endpoints;
    endpoints.authorizeBase = base;
    endpoints.apiBase = base;
    endpoints.contentBase = base;
    SignedInKeychain keychain;
    QNetworkAccessManager network;
    DropboxClient client(endpoints, keychain, network, [](const QUrl&) { return false; });
    try {
        awaitTask(client.restore());
        listing(client, server, entries);
        download(client, base, folder.path(), mb, rounds, 0);
        download(client, base, folder.path(), mb, rounds, 30);
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.description().toUtf8().constData());
    }
    server.kill();
    server.waitForFinished();
    redirect(folder.path(), std::max(rounds, 10));
    return 0;
}
