#pragma once

#include "ui/kit/UiSetup.h"
#include "TestEnvironment.h"

#include <QObject>
#include <QQmlEngine>

namespace karvel::test {

// Gives every Qt Quick Test process temporary XDG folders (before Qt reads them) and the
// same application setup as the real program, and lets QML import the static modules.
class QuickTestSetup : public QObject {
    Q_OBJECT

public:
    QuickTestSetup() { TestEnvironment::instance(); }

public slots:
    void applicationAvailable() { configureUi(); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

} // namespace karvel::test
