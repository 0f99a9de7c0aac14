#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

namespace karvel {

// The base of a screen controller whose changes go to a store and can fail to be saved: the
// screen shows `saveError` until it clears it. Main thread. Subclasses name it with its namespace
// (`public karvel::SavingController`): Qt 6.4's type registrar leaves an unqualified base out
// of the QML types, and qmllint would not see the property.
class SavingController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    using QObject::QObject;

    // Why the last change could not be saved; "" when there is nothing to tell.
    QString saveError() const { return m_saveError; }
    Q_INVOKABLE void clearSaveError();

signals:
    void saveErrorChanged();

protected:
    void setSaveError(const QString& description);
    // Runs a change that throws karvel::Error when it cannot be saved; the error becomes saveError.
    // True when the change was made.
    bool saveChange(const std::function<void()>& change);

private:
    QString m_saveError;
};

} // namespace karvel
