/*
 * Builds the client's Error values with the texts the user sees; the specific failures put their
 * detail behind requestFailed's prefix, while notAuthenticated and authCancelled stand alone.
 */
#include "import/DropboxError.h"

namespace karvel::dropboxError {

Error requestFailed(const QString& message)
{
    return Error(QStringLiteral("Dropboxとの通信に失敗しました: ") + message);
}

Error notAuthenticated()
{
    return Error(QStringLiteral("Dropboxにサインインしてください。"));
}

Error authCancelled()
{
    return Error(QStringLiteral("サインインがキャンセルされました。"));
}

Error redirectRefused(const QUrl& target)
{
    const QString host = target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return requestFailed(QStringLiteral("Dropbox以外の場所（%1）へ転送されたため中止しました。").arg(host));
}

Error downloadIncomplete(qint64 received, qint64 announced)
{
    return requestFailed(
        QStringLiteral("受信したデータ（%1バイト）が予告された大きさ（%2バイト）と合いません。").arg(received).arg(announced));
}

Error listingRepeatsItself()
{
    return requestFailed(QStringLiteral("同じ続きが繰り返し返されたため、フォルダの一覧を中止しました。"));
}

Error listingTooLong(int pages)
{
    return requestFailed(QStringLiteral("フォルダの一覧が%1ページを超えたため中止しました。").arg(pages));
}

} // namespace karvel::dropboxError
