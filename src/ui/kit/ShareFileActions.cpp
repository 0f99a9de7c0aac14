#include "ui/kit/ShareFileActions.h"

#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace karvel {

namespace {

std::filesystem::path toPath(const QString& localFile)
{
    return std::filesystem::path(localFile.toStdString());
}

QString saveFailure(const QString& name, const std::error_code& error)
{
    // describeErrno turns the numeric code into text. The name may be empty when neither URL has a
    // file name.
    return QStringLiteral("「%1」を保存できませんでした: %2").arg(name, describeErrno(error.value()));
}

} // namespace

QUrl ShareFileActions::fileUrl(const QUrl& file)
{
    if (file.isLocalFile())
        return file;
    // A scheme-less path such as "music/a.wav" is resolved against the current directory; a URL
    // with any other scheme gives an empty URL.
    if (file.scheme().isEmpty() && !file.path().isEmpty())
        return QUrl::fromLocalFile(QFileInfo(file.path()).absoluteFilePath());
    return {};
}

QString ShareFileActions::fileName(const QUrl& file)
{
    return QFileInfo(fileUrl(file).toLocalFile()).fileName();
}

QUrl ShareFileActions::containingFolder(const QUrl& file)
{
    const QUrl url = fileUrl(file);
    if (url.isEmpty())
        return {};
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
}

QUrl ShareFileActions::suggestedSaveUrl(const QUrl& file)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Example: "/tmp/export/a.wav" suggests "a.wav" in the music folder, or in the home folder
    // when there is no music folder.
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + fileName(file));
}

QString ShareFileActions::saveCopy(const QUrl& source, const QUrl& destination) const
{
    const QString sourcePath = fileUrl(source).toLocalFile();
    const QString destinationPath = fileUrl(destination).toLocalFile();
    // Messages use the destination's name and fall back to the source's.
    const QString shownName = fileName(destination).isEmpty() ? fileName(source) : fileName(destination);
    if (sourcePath.isEmpty() || destinationPath.isEmpty())
        return saveFailure(shownName, std::make_error_code(std::errc::no_such_file_or_directory));

    std::error_code error;
    // Saving a file onto itself succeeds without copying. When a path does not exist yet, this
    // overload reports false and sets the error instead of throwing, and the save goes ahead.
    if (std::filesystem::equivalent(toPath(sourcePath), toPath(destinationPath), error))
        return {};
    if (!QFileInfo(sourcePath).isFile())
        return saveFailure(shownName, std::make_error_code(std::errc::no_such_file_or_directory));

    // Staged beside the destination so the final rename stays on one file system.
    const QString stagingPath = QFileInfo(destinationPath).absolutePath() + QStringLiteral("/.")
        + uuidText(makeUuid()) + QStringLiteral(".part");
    // Clears any error left by equivalent, so it cannot be mistaken for a copy failure.
    error.clear();
    std::filesystem::copy_file(toPath(sourcePath), toPath(stagingPath), error);
    if (!error)
        std::filesystem::rename(toPath(stagingPath), toPath(destinationPath), error);
    if (error) {
        std::error_code ignored;
        // Removal errors are dropped, so the reported error is the copy or rename failure.
        std::filesystem::remove(toPath(stagingPath), ignored);
        return saveFailure(shownName, error);
    }
    return {};
}

bool ShareFileActions::openContainingFolder(const QUrl& file) const
{
    const QUrl folder = containingFolder(file);
    // The && stops an unusable file from ever reaching QDesktopServices.
    return !folder.isEmpty() && QDesktopServices::openUrl(folder);
}

void ShareFileActions::copyToClipboard(const QUrl& file) const
{
    if (fileUrl(file).isEmpty())
        return;
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(clipboardData(file));
}

QMimeData* ShareFileActions::clipboardData(const QUrl& file)
{
    const QUrl url = fileUrl(file);
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setText(url.toLocalFile());
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    return data;
}

} // namespace karvel
