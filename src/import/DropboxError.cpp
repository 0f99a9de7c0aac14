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

} // namespace karvel::dropboxError
