#include "import/LibraryAnalysis.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "library/Library.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

// Clicks at 132 BPM over a rising bass note, 15 s.
QString makeClickSong(const QString& folder)
{
    const QString path = folder + QStringLiteral("/clicks.wav");
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0.5*exp(-120*mod(t\\,60/132))*sin(2*PI*2000*t)"
                                    "+0.2*sin(2*PI*261.63*pow(2\\,floor(mod(t*132/240\\,4))/12*2)*t):s=44100:d=15"),
                     path});
    return path;
}

std::optional<TrackAnalysis> analysisOf(const Library& library, const QUuid& id)
{
    return library.track(id)->analysis;
}

TEST(LibraryAnalysis, AnalysesWhatComesInAndAgainWhenTheMeterChanges)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("library-analysis"));
    Library library(folder + QStringLiteral("/support"));
    library.importAudio(test::makeTone(folder, QStringLiteral("brief.wav"), {.seconds = 2}));
    const QUuid brief = library.tracks().first().id;

    LibraryAnalysis analysis(library);
    QSignalSpy finished(&analysis, &LibraryAnalysis::songFinished);
    ASSERT_TRUE(finished.wait(20000)) << "a song kept from before is looked at";
    EXPECT_FALSE(analysisOf(library, brief)) << "too short to analyse";

    library.importAudio(makeClickSong(folder));
    const QUuid song = library.tracks().last().id;
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_TRUE(analysisOf(library, song));
    EXPECT_NEAR(analysisOf(library, song)->bpm, 132, 132 * 0.02);
    EXPECT_EQ(analysisOf(library, song)->meter, TrackMeter::fourFour);
    EXPECT_EQ(analysisOf(library, song)->audio.bytes, QFileInfo(*existingMediaFile(*library.track(song))).size());
    EXPECT_FALSE(finished.wait(500)) << "the short song is not tried again, the analysed one not again either";

    library.updateMeter(song, TrackMeter::threeFour);
    ASSERT_TRUE(finished.wait(60000));
    const TrackAnalysis inThree = *analysisOf(library, song);
    EXPECT_EQ(inThree.meter, TrackMeter::threeFour);
    ASSERT_GE(inThree.downbeats.size(), 2u);
    EXPECT_EQ(inThree.downbeats[1] - inThree.downbeats[0], 3);
    EXPECT_EQ(Library(folder + QStringLiteral("/support")).track(song)->analysis, inThree);
}

} // namespace
} // namespace karvel
