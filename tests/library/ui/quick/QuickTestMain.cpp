#include "QuickFixtures.h"
#include "TestEnvironment.h"

#include <QIcon>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)

namespace karvel::test {

// Temporary XDG folders before Qt reads them, the application's style and icon theme, the
// static QML modules, and the fixtures as the context property `fixtures`.
class QuickTestSetup : public QObject {
    Q_OBJECT

public:
    QuickTestSetup() { TestEnvironment::instance(); }

public slots:
    void applicationAvailable()
    {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), new QuickFixtures(engine));
    }
};

} // namespace karvel::test

int main(int argc, char** argv)
{
    karvel::test::QuickTestSetup setup;
    return quick_test_main_with_setup(argc, argv, KARVEL_QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

#include "QuickTestMain.moc"
