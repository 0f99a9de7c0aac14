#pragma once

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace karvel {

// The stores as QML types, so a screen declares `property Library library` and qmllint checks
// every use. The application makes them; QML only receives them.
struct LibraryQmlType {
    Q_GADGET
    QML_FOREIGN(karvel::Library)
    QML_NAMED_ELEMENT(Library)
    QML_UNCREATABLE("The library is made by the application")
};

struct PlaylistStoreQmlType {
    Q_GADGET
    QML_FOREIGN(karvel::PlaylistStore)
    QML_NAMED_ELEMENT(PlaylistStore)
    QML_UNCREATABLE("The playlist store is made by the application")
};

struct PracticeMemoryQmlType {
    Q_GADGET
    QML_FOREIGN(karvel::PracticeMemory)
    QML_NAMED_ELEMENT(PracticeMemory)
    QML_UNCREATABLE("The practice memory is made by the application")
};

} // namespace karvel
