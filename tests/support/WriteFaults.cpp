// Loaded with LD_PRELOAD, fails file operations on paths that contain $KARVEL_FAULT_PATH the
// way a full disk, a failing drive or a read-only folder would. Tests run as root, whom
// permissions do not stop, so this is how they see the stores meet those faults.
//
// $KARVEL_FAULT names the fault:
//   write     a write stores part of its bytes, the next one fails with ENOSPC
//   fsync     fsync and fdatasync fail with EIO
//   rename    rename fails with EIO
//   readonly  creating, renaming or removing an entry fails with EACCES, as in a folder
//             without write permission; files already there open as before
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Fault { none, write, fsync, rename, readonly };

Fault activeFault()
{
    const char* name = std::getenv("KARVEL_FAULT");
    if (!name || !std::getenv("KARVEL_FAULT_PATH"))
        return Fault::none;
    const std::string fault(name);
    if (fault == "write")
        return Fault::write;
    if (fault == "fsync")
        return Fault::fsync;
    if (fault == "rename")
        return Fault::rename;
    if (fault == "readonly")
        return Fault::readonly;
    return Fault::none;
}

bool matches(const std::string& path)
{
    const char* pattern = std::getenv("KARVEL_FAULT_PATH");
    return pattern && path.find(pattern) != std::string::npos;
}

std::string pathOfDescriptor(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, size_t(length));
}

// Paths relative to a folder descriptor, or to the working folder, made absolute so the
// pattern can name a folder.
std::string absolutePath(int folderFd, const char* path)
{
    if (path[0] == '/')
        return path;
    if (folderFd == AT_FDCWD) {
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + path : std::string(path);
    }
    return pathOfDescriptor(folderFd) + '/' + path;
}

bool hits(Fault fault, const std::string& path)
{
    return activeFault() == fault && matches(path);
}

int fail(int errorNumber)
{
    errno = errorNumber;
    return -1;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool createsEntry(int folderFd, const char* path, int flags)
{
    if (!(flags & O_CREAT))
        return false;
    struct stat status {};
    return ::fstatat(folderFd, path, &status, 0) != 0;
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

using OpenAt = int (*)(int, const char*, int, ...);

int openGuarded(const char* name, int folderFd, const char* path, int flags, mode_t mode)
{
    if (hits(Fault::readonly, absolutePath(folderFd, path)) && createsEntry(folderFd, path, flags))
        return fail(EACCES);
    return next<OpenAt>(name)(folderFd, path, flags, mode);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openGuarded("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openGuarded("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int folderFd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openGuarded("openat", folderFd, path, flags, mode);
}

int openat64(int folderFd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openGuarded("openat64", folderFd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    if (count > 0 && hits(Fault::write, pathOfDescriptor(fd))) {
        // A disk that fills in the middle of a write: part of it lands, then no more.
        if (count == 1)
            return fail(ENOSPC);
        return next<Write>("write")(fd, data, count / 2);
    }
    return next<Write>("write")(fd, data, count);
}

int fsync(int fd)
{
    if (hits(Fault::fsync, pathOfDescriptor(fd)))
        return fail(EIO);
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (hits(Fault::fsync, pathOfDescriptor(fd)))
        return fail(EIO);
    return next<int (*)(int)>("fdatasync")(fd);
}

int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned flags)
{
    const std::string source = absolutePath(fromFd, from);
    const std::string destination = absolutePath(toFd, to);
    if (hits(Fault::rename, source) || hits(Fault::rename, destination))
        return fail(EIO);
    if (hits(Fault::readonly, source) || hits(Fault::readonly, destination))
        return fail(EACCES);
    return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFd, from, toFd, to, flags);
}

int renameat(int fromFd, const char* from, int toFd, const char* to)
{
    return renameat2(fromFd, from, toFd, to, 0);
}

int rename(const char* from, const char* to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int folderFd, const char* path, int flags)
{
    if (hits(Fault::readonly, absolutePath(folderFd, path)))
        return fail(EACCES);
    return next<int (*)(int, const char*, int)>("unlinkat")(folderFd, path, flags);
}

int unlink(const char* path)
{
    return unlinkat(AT_FDCWD, path, 0);
}

int mkdirat(int folderFd, const char* path, mode_t mode)
{
    struct stat status {};
    if (hits(Fault::readonly, absolutePath(folderFd, path)) && ::fstatat(folderFd, path, &status, 0) != 0)
        return fail(EACCES);
    return next<int (*)(int, const char*, mode_t)>("mkdirat")(folderFd, path, mode);
}

int mkdir(const char* path, mode_t mode)
{
    return mkdirat(AT_FDCWD, path, mode);
}

} // extern "C"
