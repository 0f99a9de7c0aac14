/*
 * Turns picked paths into import items: the worker half of each reads its file into a track, and
 * the main-thread half adds that track to the library and returns its id.
 */
#include "import/FileImport.h"

#include "library/Library.h"

#include <memory>
#include <utility>

namespace karvel {

QList<ImportItem> fileImportItems(const QStringList& paths, MediaKind kind, std::function<void(const QString& trackID)> firstAdded)
{
    std::function<void(const QString&)> added;
    if (firstAdded) {
        // Every item copies this lambda but all copies share one flag, so only the first track
        // actually added is reported; a file that fails before it takes no turn.
        added = [firstAdded = std::move(firstAdded), told = std::make_shared<bool>(false)](const QString& trackID) {
            if (!std::exchange(*told, true))
                firstAdded(trackID);
        };
    }
    QList<ImportItem> items;
    items.reserve(paths.size());
    for (const QString& path : paths) {
        items.append({[path, kind](const media::ProgressCallback&) -> PreparedImport {
                          Track track = readImportedFile(path, kind);
                          return {[track = std::move(track)](Library& library) {
                                      library.addImported(track);
                                      return track.id;
                                  },
                                  {}};
                      },
                      added});
    }
    return items;
}

} // namespace karvel
