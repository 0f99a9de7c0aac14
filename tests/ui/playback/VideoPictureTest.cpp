/*
 * Plays a short generated movie through VideoPlayerSession and MpvVideoItem inside a real
 * QQuickView, and checks that the grabbed window shows a picture rather than a blank scene. The
 * QML is built inline with the session exposed as a property. The test reaches the session through
 * that property, gives it a library and track, waits until playback passes half a second, then
 * counts distinct colours in a sampled grab.
 */
#include "ui/playback/VideoPlayerSession.h"

#include "library/Library.h"
#include "shared/EventLoopWait.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The two plugin imports make the statically linked QML modules available, so that the inline
// `import Karvel.Playback` resolves.
Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)

using namespace karvel;

// Needs OpenGL: run on an X server (Xvfb with Mesa), never offscreen.
TEST(VideoPicture, APlayingVideoDrawsItsPictureIntoTheScene)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("video-picture"));
    Library library(folder + QStringLiteral("/support"));
    library.importVideo(test::makeVideo(folder, QStringLiteral("picture.mp4"), 3.0));

    QQuickView view;
    // qrc:/qt/qml is where Qt's QML module build places its modules.
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    // The alias lets C++ reach the session object through property("session").
    component.setData(R"(
        import QtQuick
        import Karvel.Playback
        Rectangle {
            property alias session: session
            color: "black"
            VideoPlayerSession { id: session }
            MpvVideoItem { anchors.fill: parent; session: session }
        })", QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    // The root is created first so that a failed create stops the test with the component's error
    // text.
    view.setContent(QUrl(), &component, root);
    view.resize(320, 240);
    view.show();

    auto* session = view.rootObject()->property("session").value<VideoPlayerSession*>();
    ASSERT_NE(session, nullptr);
    session->setLibrary(&library);
    session->setTrackID(uuidText(library.tracks().first().id));
    session->setShown(true);
    // This waits for the playhead to pass 0.5 with a timeout of 20000; a frame should be on screen
    // by then.
    ASSERT_TRUE(waitUntil([&] { return session->currentTime() > 0.5; }, 20000)) << "the movie never played";

    const QImage frame = view.grabWindow();
    QSet<QRgb> colours;
    // Only every fourth pixel in each direction is sampled, which is enough to tell a picture from
    // a single colour.
    for (int y = 0; y < frame.height(); y += 4) {
        for (int x = 0; x < frame.width(); x += 4)
            colours.insert(frame.pixel(x, y));
    }
    // The test picture holds colour bars, a gradient and a counter; a blank scene is one colour.
    EXPECT_GT(colours.size(), 20) << "distinct colours: " << colours.size();
}
