#pragma once

#include "PrivateBus.h"

#include <QProcess>

namespace karvel::test {

// A session bus of our own with an unlocked keyring on it, so the real Secret Service road is
// used and the desktop's own keyring is never touched. The bus address is put in this process's
// environment, which the programs it starts inherit.
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();

    bool isReady() const { return m_ready; }

private:
    PrivateBus m_bus;
    QProcess m_keyring;
    bool m_ready = false;
};

} // namespace karvel::test
