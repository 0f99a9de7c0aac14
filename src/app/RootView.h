#pragma once

#include "ui/kit/MacCommandBus.h"
#include "app/Tab.h"
#include "import/LibraryAnalysis.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "sync/CloudSyncEngine.h"

#include <QObject>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the root view: the long-lived stores every screen shares, the selected
// tab, and the moments at which a sync pass is due. RootView.qml shows it; in QML it is
// the type RootViewState, so that the name RootView stays with the view.
class RootView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootViewState)
    Q_PROPERTY(karvel::Library* library READ library CONSTANT)
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore CONSTANT)
    Q_PROPERTY(karvel::PracticeMemory* practiceMemory READ practiceMemory CONSTANT)
    Q_PROPERTY(karvel::CloudSyncEngine* syncEngine READ syncEngine CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTabIndex WRITE setSelectedTabIndex NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // What the library tells after an import, such as the practice data a song got back; empty
    // when there is nothing to tell.
    Q_PROPERTY(QString importNote READ importNote NOTIFY importNoteChanged)

public:
    explicit RootView(QObject* parent = nullptr);
    RootView(MacCommandBus& bus, QObject* parent = nullptr);

    Library* library() const { return m_library; }
    PlaylistStore* playlistStore() const { return m_playlistStore; }
    PracticeMemory* practiceMemory() const { return m_practiceMemory; }
    CloudSyncEngine* syncEngine() const { return m_syncEngine; }

    Tab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(Tab tab);
    int selectedTabIndex() const;
    void setSelectedTabIndex(int index);

    // One entry per tab, in order: {"label", "iconName"}.
    QVariantList tabs() const;

    QString importNote() const { return m_importNote; }
    Q_INVOKABLE void dismissImportNote();

    // Called by the view each time its window is shown; only the first call counts.
    Q_INVOKABLE void noteShown();
    void handleApplicationStateChange(Qt::ApplicationState state);

signals:
    void selectedTabChanged();
    // A sync pass is due: on first show, whenever the application becomes active, and on
    // "MacCommand.syncNow". Each runs a pass of the sync engine, which ignores requests
    // while a pass runs, so overlapping triggers are harmless.
    void syncRequested();
    void importNoteChanged();

private:
    void subscribeToCommands(MacCommandBus& bus);
    void bringBackPractice(const QUuid& trackID, const QString& fingerprint);
    void setImportNote(const QString& note);

    Library* m_library;
    PlaylistStore* m_playlistStore;
    PracticeMemory* m_practiceMemory;
    CloudSyncEngine* m_syncEngine;
    LibraryAnalysis* m_analysis;
    QString m_importNote;
    Tab m_selectedTab = Tab::library;
    bool m_hasBeenShown = false;
};

} // namespace karvel
