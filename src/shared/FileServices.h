#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file operations the stores and importers rely on. Failures that a caller reports
// throw karvel::Error with a Japanese text naming the file and the cause.
namespace karvel::files {

// $XDG_DATA_HOME/karvel: where the library and playlist files live.
QString applicationSupportDirectory();
QString temporaryDirectory();
// A path in the temporary directory named by a fresh upper-case UUID plus the extension.
QString newTemporaryFilePath(const QString& extension);

// Creates the folder and its parents; errors are ignored by every caller.
void createDirectory(const QString& path);
// nullopt when there is no such file. Throws for anything else that cannot be read,
// and for what is not a regular file (a FIFO, a folder), which is never waited on.
std::optional<QByteArray> readWholeFile(const QString& path);

// Replaces the file only by a complete new one that has reached the disk: a UUID-named
// temporary file in the same folder is written and synced, renamed over the target, and
// the folder is synced. A failure leaves the old file as it was.
void atomicWrite(const QString& path, const QByteArray& bytes);
// The hidden ".<name>." prefix of the temporary files of atomicWrite.
QString temporaryNamePrefix(const QString& path);
// Removes temporary files that a process killed in the middle of atomicWrite left behind.
void removeLeftoverTemporaries(const QString& path);

// What a path names, asked without opening it (a FIFO opened for reading waits for a writer);
// `missing` also when it cannot be reached.
enum class FileKind { missing, regular, other };
FileKind fileKind(const QString& path);
// Every import checks what the user named with this before it opens it: what is there but is no
// regular file (a FIFO, a folder, a device) is refused by an error naming the file instead of being
// waited on or read as a song. A missing file is left to the open that follows, which tells why.
void refuseNonRegularFile(const QString& path);

// An existing destination is an error.
void copyFile(const QString& source, const QString& destination);
void moveFile(const QString& source, const QString& destination);
bool removeFile(const QString& path);
bool fileExists(const QString& path);

// Bookmarks: small versioned JSON naming the absolute path and the file's device and inode.
QByteArray createBookmark(const QString& path);
// The file's path; an error naming the file when it is no longer there.
QString resolveBookmark(const QByteArray& bookmark);

// No sandbox here: access is always granted. Kept so a sandboxed build can fill them in.
bool startAccessingSecurityScopedResource(const QString& path);
void stopAccessingSecurityScopedResource(const QString& path);

// Taken from the path text, not the file: the text after the last dot of the last
// component ("" when there is none), and the last component without it.
QString pathExtension(const QString& path);
QString lastComponentWithoutExtension(const QString& path);
QString fileName(const QString& path);

} // namespace karvel::files
