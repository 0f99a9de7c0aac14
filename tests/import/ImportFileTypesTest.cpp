/*
 * Checks the file type helpers behind the import dialog: the glob patterns for audio or video, the
 * dialog's filter strings, and the folder the dialog opens on. The listed helper turns each glob
 * pattern into a regular expression and reports whether any of them matches. The parameterised
 * cases therefore test matching the way a dialog applies the patterns, including upper and mixed
 * case extensions.
 */
#include "import/ImportFileTypes.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace karvel {
namespace {

bool listed(const QString& fileName, bool video)
{
    for (const QString& pattern : importFileTypes::patterns(video)) {
        // wildcardToRegularExpression anchors the pattern to the whole name, and
        // QRegularExpression is case sensitive by default. Names such as TRACK01.MP3 therefore
        // match only if the patterns themselves cover that case.
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(fileName).hasMatch())
            return true;
    }
    return false;
}

struct Listing {
    const char* fileName;
    bool video;
    bool expected;
};

class ImportFileTypesTest : public testing::TestWithParam<Listing> {};

TEST_P(ImportFileTypesTest, ListsFilesByContentTypeInAnyCase)
{
    const Listing& c = GetParam();
    EXPECT_EQ(listed(QString::fromUtf8(c.fileName), c.video), c.expected) << c.fileName;
}

INSTANTIATE_TEST_SUITE_P(Files, ImportFileTypesTest,
    testing::Values(
        Listing{"TRACK01.MP3", false, true},
        Listing{"book.m4b", false, true},
        Listing{"voice.oga", false, true},
        Listing{"live.mka", false, true},
        Listing{"memo.3gp", false, true},
        Listing{"Song.Flac", false, true},
        Listing{"take.wav", false, true},
        Listing{"notes.txt", false, false},
        Listing{"cover.jpg", false, false},
        Listing{"IMG_0001.MOV", true, true},
        Listing{"clip.mkv", true, true},
        Listing{"clip.webm", true, true},
        Listing{"TRACK01.MP3", true, false}),
    [](const auto& info) {
        // gtest parameter names allow only letters, digits and underscores, so every other
        // character becomes an underscore. The audio_ or video_ prefix keeps TRACK01.MP3, which is
        // listed twice, from colliding: video_TRACK01_MP3.
        std::string name = std::string(info.param.video ? "video_" : "audio_") + info.param.fileName;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ImportFileTypes, OffersEveryFileAsWell)
{
    for (bool video : {false, true}) {
        const QStringList filters = importFileTypes::nameFilters(video);
        // Exactly two filters are expected: the type-specific one first, then the catch-all "*".
        // Both are compared as literal localized text.
        ASSERT_EQ(filters.size(), 2);
        EXPECT_TRUE(filters[0].startsWith(video ? QStringLiteral("動画ファイル (") : QStringLiteral("音声ファイル (")));
        EXPECT_EQ(filters[1], QStringLiteral("すべてのファイル (*)"));
    }
}

TEST(ImportFileTypes, OpensOnTheMusicOrVideosFolderAndOnHomeWhileThereIsNone)
{
    const QString root = test::TestEnvironment::instance().makeFolder(QStringLiteral("user-folders"));
    const QString music = root + QStringLiteral("/音楽");
    const QString videos = root + QStringLiteral("/ビデオ");
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    // The user-dirs file names the music and videos folders, but they do not exist yet, so the
    // next two checks expect the home folder as the fallback.
    test::writeFile(userDirs, QStringLiteral("XDG_MUSIC_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n").arg(music, videos).toUtf8());

    EXPECT_EQ(importFileTypes::startFolder(false), QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_EQ(importFileTypes::startFolder(true), QUrl::fromLocalFile(QDir::homePath()));
    QDir().mkpath(music);
    QDir().mkpath(videos);
    EXPECT_EQ(importFileTypes::startFolder(false), QUrl::fromLocalFile(music));
    EXPECT_EQ(importFileTypes::startFolder(true), QUrl::fromLocalFile(videos));
    // Removed so that later tests see no configured music or videos folder.
    QFile::remove(userDirs);
}

} // namespace
} // namespace karvel
