/*
 * Exercises ShareFileActions. saveCopy copies a local file to a chosen destination and returns an
 * empty string on success or a Japanese message naming the file on failure. clipboardData builds
 * mime data for one file, and static helpers derive the folder, the name and a suggested save
 * location from a file URL. Every case works in a folder made by TestEnvironment and checks bytes
 * with its writeFile and readFile helpers.
 */
#include "ui/kit/ShareFileActions.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace karvel;
using karvel::test::TestEnvironment;
using karvel::test::readFile;
using karvel::test::writeFile;

namespace {

// Wraps QUrl::fromLocalFile so every case builds its file URLs the same way.
QUrl localUrl(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(ShareFileActions, SavesACopyAndLeavesTheOriginal)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("share-save"));
    const QString source = writeFile(folder + QStringLiteral("/section.caf"), QByteArray("caf bytes"));
    // The destination name is non-ASCII, so the copy must keep a Unicode file name intact.
    const QString destination = folder + QStringLiteral("/saved/練習.caf");
    QDir().mkpath(folder + QStringLiteral("/saved"));

    EXPECT_EQ(ShareFileActions().saveCopy(localUrl(source), localUrl(destination)), QString());
    EXPECT_EQ(readFile(destination), QByteArray("caf bytes"));
    EXPECT_EQ(readFile(source), QByteArray("caf bytes"));
    // Counting files, hidden ones included, in the destination folder shows the copy is the only
    // thing left there.
    EXPECT_EQ(QDir(folder + QStringLiteral("/saved")).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no staging file is left behind";
}

TEST(ShareFileActions, ReplacesAnExistingFileTheUserChoseToOverwrite)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("share-replace"));
    const QString source = writeFile(folder + QStringLiteral("/new.caf"), QByteArray("new"));
    // The old destination is longer than the new content, so any leftover tail of the old file
    // would show up as extra bytes.
    const QString destination = writeFile(folder + QStringLiteral("/old.caf"), QByteArray("old and longer"));

    EXPECT_EQ(ShareFileActions().saveCopy(localUrl(source), localUrl(destination)), QString());
    EXPECT_EQ(readFile(destination), QByteArray("new"));
}

TEST(ShareFileActions, SavingOntoItselfKeepsTheFile)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("share-self"));
    const QString source = writeFile(folder + QStringLiteral("/a.caf"), QByteArray("keep me"));

    // Source and destination are the same URL, yet the bytes must survive unchanged.
    EXPECT_EQ(ShareFileActions().saveCopy(localUrl(source), localUrl(source)), QString());
    EXPECT_EQ(readFile(source), QByteArray("keep me"));
}

TEST(ShareFileActions, FailuresNameTheFileAndTouchNothing)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("share-fail"));
    const QString source = writeFile(folder + QStringLiteral("/a.caf"), QByteArray("bytes"));
    const QString readOnly = folder + QStringLiteral("/locked");
    QDir().mkpath(readOnly);
    // Owner read and execute without write, so creating a file inside should be refused for an
    // ordinary user.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root writes anywhere, so the refused-folder case only runs for ordinary users.
    const bool permissionsApply = !QFile(readOnly + QStringLiteral("/probe")).open(QIODevice::WriteOnly);

    // Each case pairs a URL couple with the destination path that must still not exist and whose
    // file name must appear in the message; the path is empty for a non-file URL, where neither
    // check applies.
    const struct {
        const char* name;
        QUrl source;
        QUrl destination;
        QString missingFile;
    } cases[] = {
        {"missing source", localUrl(folder + QStringLiteral("/gone.caf")), localUrl(folder + QStringLiteral("/out.caf")),
         folder + QStringLiteral("/out.caf")},
        {"missing destination folder", localUrl(source), localUrl(folder + QStringLiteral("/no/such/out.caf")),
         folder + QStringLiteral("/no/such/out.caf")},
        {"not a file URL", localUrl(source), QUrl(QStringLiteral("https://example.com/out.caf")), QString()},
    };
    for (const auto& c : cases) {
        const QString error = ShareFileActions().saveCopy(c.source, c.destination);
        // Every failure message carries this same phrase, checked as a substring so the rest of
        // the text may vary.
        EXPECT_TRUE(error.contains(QStringLiteral("保存できませんでした"))) << c.name << ": " << error.toStdString();
        if (!c.missingFile.isEmpty()) {
            EXPECT_TRUE(error.contains(QFileInfo(c.missingFile).fileName())) << c.name;
            EXPECT_FALSE(QFileInfo::exists(c.missingFile)) << c.name;
        }
    }

    if (permissionsApply) {
        const QString error = ShareFileActions().saveCopy(localUrl(source), localUrl(readOnly + QStringLiteral("/out.caf")));
        EXPECT_TRUE(error.contains(QStringLiteral("アクセスが許可されていません"))) << error.toStdString();
    }
    // Owner write permission is given back whatever happened above, before the last check runs.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // None of the failed saves may have altered the source.
    EXPECT_EQ(readFile(source), QByteArray("bytes"));
}

TEST(ShareFileActions, ClipboardOffersExactlyTheOneFile)
{
    // The name holds a space, parentheses and Japanese, so URL encoding matters in the GNOME entry
    // checked below.
    const QString path = TestEnvironment::instance().root() + QStringLiteral("/曲 (トリム).caf");
    // The test takes ownership of the returned mime data.
    const std::unique_ptr<QMimeData> data(ShareFileActions::clipboardData(localUrl(path)));

    EXPECT_EQ(data->urls(), QList<QUrl>{localUrl(path)});
    EXPECT_EQ(data->text(), path);
    // The GNOME file-manager format is the word "copy", a newline, then the percent-encoded file
    // URL.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\n") + localUrl(path).toEncoded());
}

TEST(ShareFileActions, FolderAndNamesOfTheFile)
{
    const QUrl file = localUrl(QStringLiteral("/tmp/exports/A.caf"));
    EXPECT_EQ(ShareFileActions::containingFolder(file), localUrl(QStringLiteral("/tmp/exports")));
    EXPECT_EQ(ShareFileActions::fileName(file), QStringLiteral("A.caf"));
    // A URL that holds only a bare path, with no scheme, is turned into a file URL.
    EXPECT_EQ(ShareFileActions::fileUrl(QUrl(QStringLiteral("/tmp/exports/A.caf"))), file) << "a bare path";
    // A non-file URL has no containing folder, so an empty URL comes back.
    EXPECT_TRUE(ShareFileActions::containingFolder(QUrl(QStringLiteral("https://example.com/A.caf"))).isEmpty());
    EXPECT_EQ(ShareFileActions::suggestedSaveUrl(file).fileName(), QStringLiteral("A.caf"));
    // The suggested save URL keeps the file name but points into another folder.
    EXPECT_NE(ShareFileActions::containingFolder(ShareFileActions::suggestedSaveUrl(file)),
              localUrl(QStringLiteral("/tmp/exports")))
        << "save as starts outside the temporary export folder";
}
