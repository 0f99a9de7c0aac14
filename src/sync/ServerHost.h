#pragma once

#include <QString>

namespace karvel {

// Whether a host a server URI names is this machine: none (the default socket), a socket
// folder, an abstract socket or a loopback address.
inline bool isThisMachine(const QString& host)
{
    return host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'))
           || host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

} // namespace karvel
