#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace karvel {

// Says, once per burst, that something in a folder changed: an atomic write shows as a
// few events (the temporary file made, then renamed), and each burst needs one look only.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(const QString& folder, QObject* parent = nullptr);

signals:
    void changed();

private:
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace karvel
