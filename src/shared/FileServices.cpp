/*
 * Carries out the file work behind karvel::files with POSIX calls and Qt path helpers, turning
 * failures into karvel::Error texts built from describeErrno. Reads use one non-blocking open
 * followed by fstat, so only regular files are read, and the buffer grows as the file is read.
 * Writes go to a hidden temporary file beside the target, which is written fully, synced and
 * closed, then renamed over the target, and the folder is synced last. removeLeftoverTemporaries
 * uses the same name prefix to clear temporaries left by an interrupted write. Bookmarks are JSON
 * objects holding the absolute path with its device and inode numbers.
 */
#include "shared/FileServices.h"

#include "shared/Error.h"
#include "shared/LocalPath.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::files {

namespace {

// Owns one descriptor and closes it when it goes out of scope, so every early throw below releases
// it; a negative value means nothing is held.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Close reports write-back errors on some file systems, so its result counts.
    bool close()
    {
        const int fd = m_fd;
        // Cleared before closing, so the destructor never closes the same number again, even when
        // close fails.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Names only the target's file name with the errno text; being noreturn, it can end a failure
// branch.
[[noreturn]] void failWrite(const QString& path, int errorNumber)
{
    throw Error(QStringLiteral("「%1」を保存できませんでした: %2").arg(fileName(path), describeErrno(errorNumber)));
}

// write may take fewer bytes than asked, so it loops until all are written; EINTR retries, and any
// other error returns false with errno left for the caller.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

Error notRegularFile(const QString& path)
{
    return Error(QStringLiteral("「%1」は通常のファイルではないため読み込めません。").arg(fileName(path)));
}

// The rename done inside the folder lasts through a crash only once the folder itself is synced; a
// failure is reported against the folder's name.
void syncFolder(const QString& folder)
{
    FileDescriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || ::fsync(dir.get()) != 0)
        failWrite(folder, errno);
}

} // namespace

QString applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/karvel");
}

QString temporaryDirectory()
{
    return QDir::tempPath();
}

QString newTemporaryFilePath(const QString& extension)
{
    // For example, "wav" gives <tempdir>/<UUID>.wav, while an empty extension adds no dot.
    QString name = uuidText(makeUuid());
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return QDir(temporaryDirectory()).filePath(name);
}

QString temporaryNamePrefix(const QString& path)
{
    // For example, "/data/loops.json" gives ".loops.json.".
    return QLatin1Char('.') + fileName(path) + QLatin1Char('.');
}

void removeLeftoverTemporaries(const QString& path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    // QDir::Hidden is needed because the names start with a dot; for loops.json this matches
    // ".loops.json.*.tmp".
    const QStringList leftovers = folder.entryList({temporaryNamePrefix(path) + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        QFile::remove(folder.filePath(name));
}

void createDirectory(const QString& path)
{
    QDir().mkpath(path);
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    const auto fail = [&path](int errorNumber) {
        return Error(QStringLiteral("「%1」を読み込めませんでした: %2").arg(fileName(path), describeErrno(errorNumber)));
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        // A missing file is the only open failure that returns nullopt instead of throwing.
        if (errno == ENOENT)
            return std::nullopt;
        throw fail(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw fail(errno);
    // Checked on the opened descriptor, so what is read is the same file that was checked.
    if (!S_ISREG(status.st_mode))
        throw notRegularFile(path);

    // Read straight into the array, with a byte to spare so the read that finds the end needs no
    // more room; a file that grew meanwhile makes room as it goes.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    // Worked example: a 100-byte file gets 101 bytes of room; the first read fills 100 and the
    // next returns 0, so the array is cut to 100. An empty file gives an empty array, not nullopt.
    // If the file grew, a full buffer doubles (101 to 202) before the next read.
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(file.get(), bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (count == 0) {
            bytes.truncate(filled);
            return bytes;
        }
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        filled += count;
    }
}

void atomicWrite(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A fresh UUID in each name keeps concurrent writers to the same target from sharing a
    // temporary.
    const QString temporary = QDir(folder).filePath(temporaryNamePrefix(path) + uuidText(makeUuid()) + QStringLiteral(".tmp"));
    const QByteArray temporaryName = QFile::encodeName(temporary);

    // O_EXCL makes a name clash fail instead of writing into someone else's file.
    FileDescriptor file(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file.valid())
        failWrite(path, errno);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
        // errno is saved first because unlink may change it before the failure is reported.
        const int error = errno;
        ::unlink(temporaryName.constData());
        failWrite(path, error);
    }
    // rename replaces the target in one step, so readers see either the old file or the complete
    // new one.
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        failWrite(path, error);
    }
    syncFolder(folder);
}

FileKind fileKind(const QString& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as regular; any stat
    // failure, not only ENOENT, reads as missing.
    if (::stat(localBytesOfPath(path).constData(), &status) != 0)
        return FileKind::missing;
    return S_ISREG(status.st_mode) ? FileKind::regular : FileKind::other;
}

void refuseNonRegularFile(const QString& path)
{
    if (fileKind(path) == FileKind::other)
        throw notRegularFile(path);
}

void copyFile(const QString& source, const QString& destination)
{
    // QFile::copy also refuses an existing destination, but without a cause, so this is checked
    // first to report EEXIST.
    if (QFileInfo::exists(destination))
        throw Error(QStringLiteral("「%1」をコピーできませんでした: %2").arg(fileName(source), describeErrno(EEXIST)));
    QFile file(source);
    if (!file.copy(destination)) {
        // QFile::copy gives no errno, so the cause is inferred: ENOENT when the source is gone,
        // EIO otherwise.
        const int error = QFileInfo::exists(source) ? EIO : ENOENT;
        throw Error(QStringLiteral("「%1」をコピーできませんでした: %2").arg(fileName(source), describeErrno(error)));
    }
}

void moveFile(const QString& source, const QString& destination)
{
    if (QFileInfo::exists(destination))
        throw Error(QStringLiteral("「%1」を移動できませんでした: %2").arg(fileName(source), describeErrno(EEXIST)));
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return;
    // Only a move across file systems (EXDEV) falls back to copying; every other rename failure is
    // reported as it is.
    if (errno != EXDEV)
        throw Error(QStringLiteral("「%1」を移動できませんでした: %2").arg(fileName(source), describeErrno(errno)));
    copyFile(source, destination);
    // The source is removed only after the copy has succeeded.
    removeFile(source);
}

bool removeFile(const QString& path)
{
    return QFile::remove(path);
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

QByteArray createBookmark(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat status {};
    if (::stat(QFile::encodeName(absolute).constData(), &status) != 0)
        throw Error(QStringLiteral("「%1」を開けませんでした: %2").arg(fileName(path), describeErrno(errno)));
    const nlohmann::ordered_json bookmark = {
        {"version", 1},
        {"path", absolute.toStdString()},
        {"device", std::uint64_t(status.st_dev)},
        {"inode", std::uint64_t(status.st_ino)},
    };
    // resolveBookmark reads back only "version" and "path"; device and inode are stored alongside
    // them.
    return QByteArray::fromStdString(bookmark.dump());
}

QString resolveBookmark(const QByteArray& bookmark)
{
    const auto invalid = [] { return Error(QStringLiteral("ファイルの参照情報が壊れているため、ファイルを開けません。")); };
    // Parsed without exceptions: malformed bytes give a discarded value, which fails the object
    // check below.
    const auto value = nlohmann::json::parse(bookmark.constData(), bookmark.constData() + bookmark.size(), nullptr, false);
    // A missing version reads as 0 and is refused like any version other than 1.
    if (!value.is_object() || value.value("version", 0) != 1)
        throw invalid();
    const auto path = value.find("path");
    if (path == value.end() || !path->is_string())
        throw invalid();
    const QString resolved = QString::fromStdString(path->get<std::string>());
    if (!QFileInfo(resolved).isFile())
        throw Error(QStringLiteral("「%1」が見つかりません。移動または削除された可能性があります。").arg(fileName(resolved)));
    return resolved;
}

bool startAccessingSecurityScopedResource(const QString&)
{
    // Always grants access; stopAccessingSecurityScopedResource has nothing to undo.
    return true;
}

void stopAccessingSecurityScopedResource(const QString&)
{
}

QString fileName(const QString& path)
{
    // Splits on '/' only: "/a/b/song.mp3" gives "song.mp3", and a path without a slash is returned
    // whole.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString pathExtension(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot <= 0 leaves a leading-dot name such as ".hidden" without an extension; "a.tar.gz" gives
    // "gz", and "name." gives "".
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString lastComponentWithoutExtension(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

} // namespace karvel::files
