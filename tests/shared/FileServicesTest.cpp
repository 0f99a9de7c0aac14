/*
 * Tests the file helpers on real files. Paths are split into stem and extension from their text
 * alone. Atomic replacement leaves no temporary behind and throws Error when the folder is
 * missing. Copying refuses to overwrite, and bookmarks resolve back to their path and name the
 * file once it is gone. Each call for a temporary path gives a fresh name in the system temp
 * folder.
 */
#include "shared/FileServices.h"
#include "shared/Error.h"

#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace karvel;
using test::TestEnvironment;

TEST(FileServices, PathPartsComeFromTheText)
{
    // Each case pairs a path with its expected extension and stem. The dot in the folder b.c must
    // not count, a leading dot alone makes no extension, and only the last dot of archive.tar.gz
    // splits.
    const struct {
        const char* path;
        const char* extension;
        const char* stem;
    } cases[] = {
        {"/a/b/song.mp3", "mp3", "song"},
        {"/a/b.c/song", "", "song"},
        {"/a/archive.tar.gz", "gz", "archive.tar"},
        {"/a/.hidden", "", ".hidden"},
        {"/a/曲 名.M4A", "M4A", "曲 名"},
    };
    for (const auto& c : cases) {
        // The path is streamed after each check, so a failing case names itself.
        EXPECT_EQ(files::pathExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(files::lastComponentWithoutExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.stem)) << c.path;
    }
}

TEST(FileServices, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("atomic"));
    const QString path = folder + QStringLiteral("/data.json");
    files::atomicWrite(path, "first");
    files::atomicWrite(path, "second");
    EXPECT_EQ(test::readFile(path), QByteArray("second"));
    // QDir::Hidden is needed because a leftover temporary could be a dot-file; only data.json may
    // remain after two writes.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.json")});

    // A write into a folder that does not exist must throw rather than create the folder.
    EXPECT_THROW(files::atomicWrite(folder + QStringLiteral("/missing/data.json"), "x"), Error);
}

TEST(FileServices, CopyRefusesAnExistingDestinationAndBookmarksFindTheFile)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("copy"));
    const QString source = test::writeFile(folder + QStringLiteral("/a.txt"), "a");
    const QString destination = test::writeFile(folder + QStringLiteral("/b.txt"), "b");
    EXPECT_THROW(files::copyFile(source, destination), Error);
    EXPECT_EQ(test::readFile(destination), QByteArray("b"));

    const QByteArray bookmark = files::createBookmark(source);
    // The round trip through base64 checks that bookmark bytes kept as text still resolve to the
    // same path.
    EXPECT_EQ(files::resolveBookmark(QByteArray::fromBase64(bookmark.toBase64())), source);
    files::removeFile(source);
    // Once the source is removed, resolving must throw, and the message must name a.txt so the
    // missing file can be told apart.
    try {
        files::resolveBookmark(bookmark);
        FAIL();
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("a.txt")));
    }
    EXPECT_THROW(files::resolveBookmark("garbage"), Error);
}

TEST(FileServices, TemporaryFilesAreNamedByAFreshUuid)
{
    const QString a = files::newTemporaryFilePath(QStringLiteral("caf"));
    EXPECT_TRUE(a.startsWith(QDir::tempPath()));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".caf")));
    EXPECT_NE(a, files::newTemporaryFilePath(QStringLiteral("caf")));
    // With an empty extension the name carries no dot at all, not even a trailing one.
    EXPECT_FALSE(files::fileName(files::newTemporaryFilePath(QString())).contains(QLatin1Char('.')));
}
