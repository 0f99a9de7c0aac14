#include "app/ApplicationSetup.h"

#include "app/OpenRequests.h"
#include "playback/MprisService.h"
#include "playback/PlaybackEngine.h"
#include "ui/playback/EngineAdapter.h"
#include "ui/playback/PlayerSession.h"
#include "ui/kit/UiSetup.h"

#include <QtQml/qqmlextensionplugin.h>

// The screens of the tabs live in modules of their own folders; every program that runs the
// shell needs them.
Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_ImportPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_SyncPlugin)

namespace karvel {

void preferDesktopFileChooser()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

void configureApplication()
{
    configureUi();
    PlayerSession::setEngineFactory([] {
        auto engine = std::make_unique<playback::PlaybackEngine>();
        auto& mpris = playback::MprisService::instance();
        // The media controls come up with the first player, not at start-up; their "raise"
        // brings the window forward, as an empty open request does.
        static const QMetaObject::Connection raise = QObject::connect(
            &mpris, &playback::MprisService::raiseRequested, &OpenRequests::instance(), [] { OpenRequests::instance().add({}); });
        mpris.registerEngine(*engine);
        return std::make_unique<EngineAdapter>(std::move(engine));
    });
}

} // namespace karvel
