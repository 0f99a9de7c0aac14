/*
 * Maps the errno values that file operations commonly report to fixed Japanese messages for Error
 * texts; every other value gets the system's own description.
 */
#include "shared/Error.h"

#include <cerrno>
#include <cstring>

namespace karvel {

QString describeErrno(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return QStringLiteral("ファイルまたはフォルダが見つかりません");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが許可されていません");
    case EEXIST: return QStringLiteral("同じ名前のファイルがすでにあります");
    case ENOSPC: return QStringLiteral("ディスクの空き容量が足りません");
    case EROFS: return QStringLiteral("読み取り専用の場所には書き込めません");
    case EISDIR: return QStringLiteral("ファイルではなくフォルダです");
    case ENOTDIR: return QStringLiteral("パスの途中がフォルダではありません");
    case EIO: return QStringLiteral("入出力エラーが発生しました");
    case EXDEV: return QStringLiteral("別のディスクへは移動できません");
    // Other values put the C library's message, decoded from the local 8-bit encoding, inside a
    // generic text.
    default: return QStringLiteral("システムエラー (%1)").arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

} // namespace karvel
