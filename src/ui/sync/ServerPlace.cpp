/*
 * Picks the words for where synced data lives. An empty or invalid URI gets a placeholder, sqlite
 * gets its file name, a host on this machine gets this computer, and any other host is named.
 */
#include "ui/sync/ServerPlace.h"

#include "sync/ServerUri.h"
#include "sync/ServerHost.h"

#include <QUrl>

namespace karvel {

QString serverPlaceText(const QString& serverUri)
{
    const QUrl url(serverUri);
    if (serverUri.isEmpty() || !url.isValid())
        return QStringLiteral("下で設定する同期サーバー");
    if (url.scheme() == QStringLiteral("sqlite"))
        return QStringLiteral("このパソコンのファイル「%1」").arg(serverDisplayName(serverUri));
    if (isThisMachine(url.host()))
        return QStringLiteral("このパソコンの同期サーバー");
    return QStringLiteral("あなたが設定した同期サーバー「%1」").arg(serverDisplayName(serverUri));
}

} // namespace karvel
