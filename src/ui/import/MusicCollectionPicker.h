#pragma once

#include "import/MusicCollection.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqml.h>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

namespace karvel {

// A song of the music collection as QML sees it: a value with path, title, artist, album,
// duration and isReadable.
struct MusicCollectionSongForeign {
    Q_GADGET
    QML_FOREIGN(karvel::MusicCollectionSong)
    QML_VALUE_TYPE(musicCollectionSong)
};

// One line of the picker's list: the song as listed, and whether it is ticked.
struct MusicCollectionPickerRow {
    Q_GADGET
    QML_VALUE_TYPE(musicCollectionPickerRow)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString artist MEMBER artist)
    Q_PROPERTY(QString album MEMBER album)
    Q_PROPERTY(QString durationText MEMBER durationText)
    Q_PROPERTY(bool isSelected MEMBER isSelected)

public:
    QString path;
    QString title; // the file name when untagged
    QString artist;
    QString album;
    QString durationText;
    bool isSelected = false;
};

// The state behind the collection picker sheet: the songs of the music folder matching the
// search, and the ones ticked, in the order they were ticked. Main thread.
class MusicCollectionPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The music folder; the user's own unless set (tests set their own).
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The listed songs, in the collection's order.
    Q_PROPERTY(QList<karvel::MusicCollectionPickerRow> rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int songCount READ songCount NOTIFY rowsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY rowsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(bool folderMissing READ folderMissing NOTIFY scanningChanged)

public:
    explicit MusicCollectionPicker(QObject* parent = nullptr);
    ~MusicCollectionPicker() override;

    QString folder() const { return m_collection ? m_collection->root() : QString(); }
    void setFolder(const QString& folder);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QList<MusicCollectionPickerRow> rows() const { return m_rows; }
    int songCount() const { return int(m_rows.size()); }
    int selectedCount() const { return int(m_picked.size()); }
    bool isScanning() const { return !m_collection || !m_collection->hasScanned(); }
    bool folderMissing() const { return m_collection && m_collection->hasScanned() && !m_collection->rootExists(); }

    Q_INVOKABLE void toggle(const QString& path);
    // The ticked songs, in the order they were ticked, as the library screen imports them.
    Q_INVOKABLE QList<karvel::MusicCollectionSong> pickedSongs() const;

signals:
    void folderChanged();
    void queryChanged();
    void rowsChanged();
    void scanningChanged();

private:
    void useFolder(const QString& folder);
    void rebuildRows();

    std::unique_ptr<MusicCollection> m_collection;
    QString m_query;
    QList<MusicCollectionPickerRow> m_rows;
    QList<QString> m_picked;
};

} // namespace karvel
