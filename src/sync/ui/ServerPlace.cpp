#include "sync/ui/ServerPlace.h"

#include <QUrl>

namespace karvel {

QString serverPlaceText(const QString& serverUri)
{
    const QUrl url(serverUri);
    if (serverUri.isEmpty() || !url.isValid())
        return QStringLiteral("下で設定する同期サーバー");
    if (url.scheme() == QStringLiteral("sqlite"))
        return QStringLiteral("このパソコンのファイル「%1」").arg(url.path());
    const QString host = url.host();
    // libpq connects through the local socket when the URI names no host.
    if (host.isEmpty() || host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1"))
        return QStringLiteral("このパソコンの同期サーバー");
    return QStringLiteral("あなたが設定した同期サーバー「%1」").arg(host);
}

} // namespace karvel
