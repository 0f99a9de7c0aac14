#include "sync/ServerUri.h"

#include "sync/SyncError.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace karvel {

namespace {

// A password or sslpassword option in a URI's query or in libpq's keyword form, in any case,
// with its value.
const QRegularExpression& passwordOption()
{
    static const QRegularExpression option(QStringLiteral("(^|[\\s?&])(ssl)?password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|[^\\s&]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return option;
}

SyncError passwordInURI()
{
    return SyncError(QStringLiteral("同期サーバーのURIにパスワードが含まれています。URIからパスワードを外し、設定タブのパスワード欄に入れてください（デスクトップのキーリングに保存されます）。"));
}

} // namespace

QString serverAccount(const QString& uri)
{
    const QUrl url(uri);
    const int defaultPort = 5432;
    return url.userName() + QLatin1Char('@') + url.host().toLower() + QLatin1Char(':') + QString::number(url.port(defaultPort));
}

QString serverIdentity(const QString& uri)
{
    if (uri.isEmpty())
        return {};
    const QUrl url(uri);
    if (url.scheme() == QStringLiteral("sqlite"))
        return QStringLiteral("sqlite:") + QDir::cleanPath(url.path());
    return QStringLiteral("postgresql:") + serverAccount(uri) + url.path();
}

QString serverDisplayName(const QString& uri)
{
    const QUrl url(uri);
    if (url.scheme() == QStringLiteral("sqlite"))
        return url.path();
    if (url.host().isEmpty())
        return {};
    return url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

void requireNoPasswordIn(const QString& uri)
{
    // The URI is kept in the settings file: a password in it would be stored in clear.
    if (!QUrl(uri).password().isEmpty() || passwordOption().match(QUrl::fromPercentEncoding(uri.toUtf8())).hasMatch())
        throw passwordInURI();
}

QString withoutPasswords(const QString& uri)
{
    QString text = QUrl::fromPercentEncoding(uri.toUtf8());
    text.replace(passwordOption(), QStringLiteral("\\1\\2password=***"));
    const QUrl url(text);
    if (!url.password().isEmpty())
        text = url.adjusted(QUrl::RemovePassword).toString();
    return text;
}

} // namespace karvel
