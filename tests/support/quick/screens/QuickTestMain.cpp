#include "QuickFixtures.h"
#include "QuickTestSetup.h"

#include <QApplication>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_ImportPlugin)

namespace karvel::test {

// The shared setup, plus the fixtures as the context property `fixtures`.
class ScreenTestSetup : public QuickTestSetup {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), new QuickFixtures(engine));
    }
};

} // namespace karvel::test

int main(int argc, char** argv)
{
    karvel::test::ScreenTestSetup setup;
    // An application of widgets, as the program is: Qt's file dialog is made of widgets.
    QApplication application(argc, argv);
    return quick_test_main_with_setup(argc, argv, KARVEL_QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

#include "QuickTestMain.moc"
