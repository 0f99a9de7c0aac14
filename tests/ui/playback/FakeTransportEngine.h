/*
 * Test double for TransportEngine and SectionExporter whose state lives in public fields that
 * tests set and read directly. seek stores the time that currentTime returns, setLoop stores the
 * bounds that the loop getters return, and setCallbacks keeps the callbacks so a test can fire
 * engine events itself. exportSection runs exportJob on the global thread pool and delivers its
 * result or exception through a QFuture.
 */
#pragma once

#include "ui/playback/SectionExporter.h"
#include "ui/playback/TransportEngine.h"
#include "shared/Error.h"

#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QStringList>

#include <memory>

namespace karvel::test {

// Records what the queue asks for. Loads finish at once unless `holdLoads` is set, and
// fail for the paths in `failingPaths`.
class FakeTransportEngine : public TransportEngine, public SectionExporter {
public:
    void load(const QString& path, LoadDone done) override
    {
        loadedPaths.append(path);
        // Every load clears playing, so a caller must call play again to hear the new track.
        playing = false;
        if (holdLoads) {
            // Held completions are kept in call order, and the test decides which one to run and
            // with what result.
            heldLoads.append(std::move(done));
            return;
        }
        done(failingPaths.contains(path) ? std::optional<QString>(QStringLiteral("読めません")) : std::nullopt);
    }
    void play() override { playing = true; ++playCount; }
    void pause() override { playing = false; }
    void stop() override { playing = false; stopped = true; }
    // Each seek is also appended, so tests can check the exact sequence of seeks.
    void seek(double seconds) override { time = seconds; seeks.append(seconds); }
    double currentTime() const override { return time; }
    double duration() const override { return trackDuration; }
    bool isPlaying() const override { return playing; }
    bool isReversed() const override { return reversed; }
    std::optional<double> loopStart() const override { return start; }
    std::optional<double> loopEnd() const override { return end; }
    void setLoop(std::optional<double> a, std::optional<double> b) override { start = a; end = b; }
    void setNowPlaying(const QString& title, const std::optional<QString>& artist) override
    {
        nowPlayingTitle = title;
        nowPlayingArtist = artist;
    }
    void setCallbacks(Callbacks given) override { callbacks = std::move(given); }

    QFuture<QString> exportSection(double a, double b) override
    {
        // The promise is shared with the pool task so that it lives until the task has finished
        // with it.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        // exportJob is copied into the task at call time, so later changes to the field do not
        // affect an export already started.
        QThreadPool::globalInstance()->start([promise, job = exportJob, a, b] {
            try {
                if (!job)
                    throw Error(QStringLiteral("音声バッファの確保に失敗しました。"));
                promise->addResult(job(a, b));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            // finish runs after either the result or the exception has been set.
            promise->finish();
        });
        return promise->future();
    }

    QStringList loadedPaths;
    QSet<QString> failingPaths;
    bool holdLoads = false;
    QList<LoadDone> heldLoads;
    bool playing = false;
    bool reversed = false;
    bool stopped = false;
    int playCount = 0;
    double time = 0;
    double trackDuration = 0;
    QList<double> seeks;
    std::optional<double> start;
    std::optional<double> end;
    QString nowPlayingTitle;
    std::optional<QString> nowPlayingArtist;
    Callbacks callbacks;
    std::function<QString(double, double)> exportJob;
};

} // namespace karvel::test
