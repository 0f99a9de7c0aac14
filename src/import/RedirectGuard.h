#pragma once

#include <QNetworkRequest>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace karvel {

// Qt follows a redirect with the request's own headers, the bearer token among them: a request
// sent with this attribute set waits at each redirect for guardRedirects to allow it.
void askBeforeRedirects(QNetworkRequest& request);

// Lets the reply follow a redirect only to a place `allowed` accepts; any other aborts the reply
// and `refused` hears where it was sent. Call on the reply's thread, before it runs its event loop.
void guardRedirects(QNetworkReply* reply, std::function<bool(const QUrl&)> allowed, std::function<void(const QUrl&)> refused);

} // namespace karvel
