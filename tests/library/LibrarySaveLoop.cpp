// Saves the library over and over, each state a full list whose titles all name the state,
// so a reader can tell a whole file from a torn one. Prints "ready" after the first save.
#include "library/Library.h"
#include "shared/Uuid.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    karvel::Library library(QString::fromLocal8Bit(argv[1]));
    QList<karvel::Track> tracks = library.tracks();
    if (tracks.isEmpty()) {
        for (int i = 0; i < 300; ++i) {
            karvel::Track track;
            track.id = karvel::makeUuid();
            track.duration = i;
            track.addedAt = karvel::Timestamp::now();
            track.modifiedAt = track.addedAt;
            tracks.append(track);
        }
    }
    for (long state = 0;; ++state) {
        const QString title = QStringLiteral("state %1 / %2").arg(QCoreApplication::applicationPid()).arg(state);
        for (karvel::Track& track : tracks)
            track.title = title;
        library.setTracks(tracks);
        library.save();
        if (state == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
