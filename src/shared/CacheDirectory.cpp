/*
 * Builds the application's cache folder path under the platform's generic cache location.
 */
#include "shared/CacheDirectory.h"

#include <QStandardPaths>

namespace karvel {

QString cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/karvel");
}

} // namespace karvel
