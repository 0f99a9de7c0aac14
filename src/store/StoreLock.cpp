/*
 * Holds an exclusive flock on a lock file for the lifetime of a StoreLock. The constructor opens
 * or creates the file and waits for the lock. The destructor closes the descriptor, which releases
 * the lock.
 */
#include "store/StoreLock.h"

#include "shared/Error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace karvel {

namespace {

[[noreturn]] void failLock(const QString& lockPath, int errorNumber)
{
    const QString name = lockPath.mid(lockPath.lastIndexOf(QLatin1Char('/')) + 1);
    throw Error(QStringLiteral("「%1」をロックできませんでした: %2").arg(name, describeErrno(errorNumber)));
}

} // namespace

StoreLock::StoreLock(const QString& lockPath)
    : m_fd(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644))
{
    if (m_fd < 0)
        failLock(lockPath, errno);
    // The wait is retried when a signal interrupts it. Any other failure closes the descriptor
    // before throwing, because a throwing constructor means the destructor never runs.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(m_fd);
        failLock(lockPath, error);
    }
}

StoreLock::~StoreLock()
{
    // Closing the file releases the lock.
    ::close(m_fd);
}

} // namespace karvel
