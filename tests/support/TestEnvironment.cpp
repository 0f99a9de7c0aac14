/*
 * Creates one temporary root per process and points the XDG folders and TMPDIR inside it. It also
 * provides small file helpers: writes throw on failure, while reads return empty bytes.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <stdexcept>

namespace karvel::test {

TestEnvironment::TestEnvironment()
    : m_root(QDir::tempPath() + QStringLiteral("/karvel-test-XXXXXX"))
{
    if (!m_root.isValid())
        throw std::runtime_error("cannot create the test folder");
    // Each folder is made owner-only before its variable is set; for example, XDG_RUNTIME_DIR
    // becomes <root>/runtime.
    const auto set = [this](const char* name, const QString& sub) {
        const QString path = root() + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    };
    set("XDG_DATA_HOME", QStringLiteral("/data"));
    set("XDG_CONFIG_HOME", QStringLiteral("/config"));
    set("XDG_CACHE_HOME", QStringLiteral("/cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    set("TMPDIR", QStringLiteral("/tmp"));
}

TestEnvironment& TestEnvironment::instance()
{
    // Function-local static: built on the first call and destroyed at exit.
    static TestEnvironment environment;
    return environment;
}

QString TestEnvironment::makeFolder(const QString& name) const
{
    const QString path = root() + QLatin1Char('/') + name;
    // Removing first means a repeated name yields an empty folder rather than one that still holds
    // earlier files.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QSet<QString> temporaryFileNames()
{
    // QDir::tempPath() follows TMPDIR, so once the environment exists this lists <root>/tmp.
    const QStringList names = QDir(QDir::tempPath()).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace karvel::test
