#pragma once

#include <QSet>
#include <QString>
#include <QTemporaryDir>

namespace karvel::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR at
// folders inside one temporary directory for the whole test process.
class TestEnvironment {
public:
    static TestEnvironment& instance();

    QString root() const { return m_root.path(); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString supportDirectory() const { return dataHome() + QStringLiteral("/karvel"); }
    QString tempDirectory() const { return root() + QStringLiteral("/tmp"); }

    // A fresh empty folder inside the temporary root.
    QString makeFolder(const QString& name) const;

private:
    TestEnvironment();
    QTemporaryDir m_root;
};

// The names of the files (hidden ones too) in the temporary directory of the process (TMPDIR).
QSet<QString> temporaryFileNames();

// Writes bytes to a file, creating folders; returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace karvel::test
