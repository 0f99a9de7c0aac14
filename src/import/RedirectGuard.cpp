/*
 * Sets the policy that makes Qt stop at each redirect, and connects the reply's redirected signal
 * to a check that either lets the reply go on with redirectAllowed or aborts it.
 */
#include "import/RedirectGuard.h"

#include <QNetworkReply>

namespace karvel {

void askBeforeRedirects(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guardRedirects(QNetworkReply* reply, std::function<bool(const QUrl&)> allowed, std::function<void(const QUrl&)> refused)
{
    // The reply is the context object, so the connection ends when the reply is destroyed.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, allowed = std::move(allowed), refused = std::move(refused)](const QUrl& target) {
                         if (allowed(target)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         // refused is called before abort, so it runs while the reply is still
                         // intact.
                         refused(target);
                         reply->abort();
                     });
}

} // namespace karvel
