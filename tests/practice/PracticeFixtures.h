#pragma once

#include "library/Track.h"

#include "TestEnvironment.h"

namespace karvel::test {

inline QString freshFolder(const char* name)
{
    return TestEnvironment::instance().makeFolder(QString::fromLatin1(name));
}

// A song as the library hands it over to be detached.
inline Track trackWithId(const QUuid& id)
{
    Track track;
    track.id = id;
    track.title = QStringLiteral("曲");
    return track;
}

} // namespace karvel::test
