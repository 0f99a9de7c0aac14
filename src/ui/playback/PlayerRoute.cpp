/*
 * Makes a session for a screen with an engine from PlayerSession's factory; returns null, with no
 * session made, when the library or the engine is missing.
 */
#include "ui/playback/PlayerRoute.h"

#include "ui/playback/PlayerSession.h"
#include "shared/UserDefaults.h"

namespace karvel {

PlayerSession* PlayerRoute::makeSession(Library* library, PracticeMemory* practice, const PlaybackRequest& request,
                                        QObject* parent) const
{
    std::unique_ptr<PlayerEngine> engine = PlayerSession::makeEngine();
    if (!library || !engine)
        return nullptr;
    return new PlayerSession(*library, practice, request, std::move(engine), UserDefaults::standard(), parent);
}

} // namespace karvel
