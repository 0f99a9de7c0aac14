#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace karvel::media {

// Removes a file this code created unless the work that writes it completes: a failed or cancelled
// write never leaves a partial file behind.
class RemovalGuard {
public:
    RemovalGuard() = default;
    explicit RemovalGuard(const QString& path) : m_path(path), m_armed(true) {}
    ~RemovalGuard()
    {
        if (!m_armed)
            return;
        // Only a regular file: a device such as /dev/null given as the output must survive.
        const QByteArray path = QFile::encodeName(m_path);
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(path.constData());
    }
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;

    void arm(const QString& path)
    {
        m_path = path;
        m_armed = true;
    }
    void keep() { m_armed = false; }

private:
    QString m_path;
    bool m_armed = false;
};

} // namespace karvel::media
