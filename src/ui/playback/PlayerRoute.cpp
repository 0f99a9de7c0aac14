#include "ui/playback/PlayerRoute.h"

#include "ui/playback/PlayerSession.h"
#include "shared/UserDefaults.h"

namespace karvel {

PlayerSession* PlayerRoute::makeSession(Library* library, const PlaybackRequest& request, QObject* parent) const
{
    std::unique_ptr<PlayerEngine> engine = PlayerSession::makeEngine();
    if (!library || !engine)
        return nullptr;
    return new PlayerSession(*library, request, std::move(engine), UserDefaults::standard(), parent);
}

} // namespace karvel
