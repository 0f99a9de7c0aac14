#include "ui/playback/PlayerRoute.h"

#include "ui/playback/PlayerSession.h"
#include "library/Library.h"
#include "shared/UserDefaults.h"

namespace karvel {

PlayerSession* PlayerRoute::makeSession(QObject* library, const PlaybackRequest& request, QObject* parent) const
{
    auto* store = qobject_cast<Library*>(library);
    std::unique_ptr<PlayerEngine> engine = PlayerSession::makeEngine();
    if (!store || !engine)
        return nullptr;
    return new PlayerSession(*store, request, std::move(engine), UserDefaults::standard(), parent);
}

} // namespace karvel
