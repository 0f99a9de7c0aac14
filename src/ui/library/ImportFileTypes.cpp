/*
 * Exposes the import module's file-dialog filters and start folder to QML by forwarding each call
 * unchanged.
 */
#include "ui/library/ImportFileTypes.h"

#include "import/ImportFileTypes.h"

namespace karvel {

QStringList ImportFileTypes::nameFilters(bool video)
{
    return importFileTypes::nameFilters(video);
}

QUrl ImportFileTypes::startFolder(bool video)
{
    return importFileTypes::startFolder(video);
}

} // namespace karvel
