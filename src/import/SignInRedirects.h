#pragma once

#include <QObject>
#include <QUrl>

namespace karvel {

// Where a browser's sign-in redirect enters the process (handed over by a second KARVEL that the
// browser started); whichever sign-in waits for one takes it. Main thread only.
class SignInRedirects : public QObject {
    Q_OBJECT

public:
    static SignInRedirects& instance();

    void deliver(const QUrl& redirect) { emit delivered(redirect); }

signals:
    void delivered(const QUrl& redirect);

private:
    SignInRedirects() = default;
};

} // namespace karvel
