/*
 * Declares the fixed catalogue of commands in list order, using small helpers for three kinds.
 * These are plain commands with optional default inputs, commands that act while held, and
 * commands whose feature is not yet available. The catalogue is a function-local static built on
 * the first call, and lookups scan it linearly. Notification names are derived from the id.
 */
#include "control/Commands.h"

namespace karvel::control {

namespace {

// defaults are BindingInput texts that the binding table parses later; a text that fails to parse
// throws there.
Command command(QString id, QString title, QString group, QStringList defaults = {})
{
    return Command{std::move(id), std::move(title), std::move(group), std::move(defaults)};
}

// Built without default inputs, so a held command starts unbound until it is given an input that
// reports release.
Command heldCommand(QString id, QString title, QString group)
{
    Command held = command(std::move(id), std::move(title), std::move(group));
    held.actsWhileHeld = true;
    return held;
}

// Still listed and bindable, but marked unavailable.
Command comingCommand(QString id, QString title, QString group)
{
    Command coming = command(std::move(id), std::move(title), std::move(group));
    coming.isAvailable = false;
    return coming;
}

} // namespace

const std::vector<Command>& allCommands()
{
    // These group strings are rebuilt at each call, but only the first call's values are copied
    // into the static vector.
    const QString playback = QStringLiteral("再生");
    const QString loop = QStringLiteral("ループ");
    const QString practice = QStringLiteral("練習");
    const QString navigation = QStringLiteral("移動");
    // Built once, on the first call. The returned reference stays valid for the program's life,
    // and the pointers findCommand hands out rely on this.
    static const std::vector<Command> commands{
        command(QStringLiteral("togglePlayback"), QStringLiteral("再生/一時停止"), playback, {QStringLiteral("key:Space")}),
        heldCommand(QStringLiteral("holdToPlay"), QStringLiteral("押している間だけ再生"), playback),
        command(QStringLiteral("seekBackward"), QStringLiteral("5秒戻る"), playback, {QStringLiteral("key:Left")}),
        command(QStringLiteral("seekForward"), QStringLiteral("5秒進む"), playback, {QStringLiteral("key:Right")}),
        command(QStringLiteral("previousTrack"), QStringLiteral("前の曲"), playback, {QStringLiteral("key:Ctrl+Left")}),
        command(QStringLiteral("nextTrack"), QStringLiteral("次の曲"), playback, {QStringLiteral("key:Ctrl+Right")}),
        command(QStringLiteral("restartLoop"), QStringLiteral("ループの頭に戻る"), loop),
        command(QStringLiteral("setLoopStart"), QStringLiteral("Aを設定"), loop),
        command(QStringLiteral("setLoopEnd"), QStringLiteral("Bを設定"), loop),
        command(QStringLiteral("toggleLoop"), QStringLiteral("ループのオン/オフ"), loop),
        command(QStringLiteral("nextSavedLoop"), QStringLiteral("次の保存したループ"), loop),
        command(QStringLiteral("previousSavedLoop"), QStringLiteral("前の保存したループ"), loop),
        command(QStringLiteral("speedUp"), QStringLiteral("速度を5%上げる"), practice),
        command(QStringLiteral("speedDown"), QStringLiteral("速度を5%下げる"), practice),
        command(QStringLiteral("pitchUp"), QStringLiteral("キーを半音上げる"), practice),
        command(QStringLiteral("pitchDown"), QStringLiteral("キーを半音下げる"), practice),
        command(QStringLiteral("addMarker"), QStringLiteral("マーカーを付ける"), practice, {QStringLiteral("key:M")}),
        command(QStringLiteral("nextMarker"), QStringLiteral("次のマーカー"), practice, {QStringLiteral("key:]")}),
        command(QStringLiteral("previousMarker"), QStringLiteral("前のマーカー"), practice, {QStringLiteral("key:[")}),
        comingCommand(QStringLiteral("toggleCountIn"), QStringLiteral("カウントインのオン/オフ"), practice),
        comingCommand(QStringLiteral("toggleTrainer"), QStringLiteral("トレーナーのオン/オフ"), practice),
        command(QStringLiteral("showLibrary"), QStringLiteral("ライブラリ"), navigation, {QStringLiteral("key:Ctrl+1")}),
        command(QStringLiteral("showPlaylists"), QStringLiteral("プレイリスト"), navigation, {QStringLiteral("key:Ctrl+2")}),
        command(QStringLiteral("showSettings"), QStringLiteral("設定"), navigation, {QStringLiteral("key:Ctrl+3")}),
        command(QStringLiteral("goBack"), QStringLiteral("前の画面に戻る"), navigation, {QStringLiteral("key:Alt+Left")}),
        command(QStringLiteral("addTrack"), QStringLiteral("曲を追加…"), navigation, {QStringLiteral("key:Ctrl+O")}),
        command(QStringLiteral("syncNow"), QStringLiteral("今すぐ同期"), navigation, {QStringLiteral("key:Ctrl+R")}),
    };
    return commands;
}

const Command* findCommand(const QString& id)
{
    // A linear scan by exact id: findCommand("holdToPlay") points into the static vector, and an
    // unknown id gives null.
    for (const Command& candidate : allCommands()) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

QString notificationName(const Command& command)
{
    // For id togglePlayback this gives "MacCommand.togglePlayback".
    return QStringLiteral("MacCommand.") + command.id;
}

QString releaseNotificationName(const Command& command)
{
    // For holdToPlay this gives "MacCommand.holdToPlay.released".
    return notificationName(command) + QStringLiteral(".released");
}

QString unavailableNote()
{
    return QStringLiteral("この機能はまだありません（割り当ては保存されます）");
}

} // namespace karvel::control
