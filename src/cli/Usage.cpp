/*
 * Builds the help text from a fixed table of command synopses and summaries. usageText writes a
 * title line and a blank line, then each table entry as two lines: the command after the program
 * name, indented two spaces, and its summary, indented six. It ends with a blank line and a note
 * on the data directory and on how errors are reported. Entries appear in the same order as in the
 * table.
 */
#include "cli/Usage.h"

#include <QStringList>

namespace karvel::cli {

namespace {

// Both fields point at UTF-8 string literals and become QStrings through QString::fromUtf8 when
// the text is built.
struct Synopsis {
    const char* command;
    const char* summary;
};

// Help lists the entries in this order, and adding a row here is enough for a command to appear;
// the long render synopsis is several adjacent literals that join into one string.
const Synopsis synopses[] = {
    {"library list [--json]", "ライブラリの曲を一覧にする"},
    {"library import FILE...", "音声ファイルを取り込む（ファイルはその場所に残る）"},
    {"library import-video FILE...", "動画をそのまま取り込む"},
    {"library extract-audio VIDEO...", "動画の音声を取り出して取り込む"},
    {"library add FILE --title T [--artist A]", "ファイルをライブラリへ移して追加する"},
    {"library edit ID --title T [--artist A]", "曲名とアーティストを変える"},
    {"library lyrics ID (--file F | --clear)", "LRC歌詞を付ける、または外す"},
    {"library delete ID", "曲を削除する"},
    {"playlist list [--json]", "プレイリストを一覧にする"},
    {"playlist create NAME", "プレイリストを作る"},
    {"playlist add TRACK_ID PLAYLIST_ID", "曲をプレイリストに加える"},
    {"playlist remove TRACK_ID PLAYLIST_ID", "曲をプレイリストから外す"},
    {"playlist delete PLAYLIST_ID", "プレイリストを削除する"},
    {"loop list TRACK_ID [--json]", "曲に保存したループを一覧にする"},
    {"loop add TRACK_ID --from A --to B [--name N]", "曲にループを保存し、そのIDを表示する"},
    {"loop edit LOOP_ID [--from A] [--to B] [--name N]", "ループの区間や名前を変える"},
    {"loop delete LOOP_ID", "ループを削除する"},
    {"marker list TRACK_ID [--json]", "曲のマーカーを一覧にする"},
    {"marker add TRACK_ID --at T [--name N]", "曲にマーカーを置き、そのIDを表示する"},
    {"marker delete MARKER_ID", "マーカーを削除する"},
    {"track-settings get TRACK_ID [--json]", "曲ごとに記憶した再生設定を表示する"},
    {"track-settings set TRACK_ID KEY VALUE", "曲ごとに記憶する再生設定を変える（KEY: rate, pitchSemitones, eqPreset, vocalCancel, channel, normalize, reverb, reverbMix, echo, echoMix, position）"},
    {"drill get LOOP_ID|TRACK_ID [--json]", "ループ（曲のIDならその曲の今のA–B）の反復練習の設定を表示する"},
    {"drill set LOOP_ID|TRACK_ID KEY VALUE", "反復練習の設定を変える（KEY: repeats, after, gapSeconds, echoGap, countInClicks, countInFirstOnly, countInBpm, trainerEnabled, trainerStartPercent, trainerStepPercent, trainerEveryPasses, trainerTargetPercent）"},
    {"practice-log TRACK_ID [--json]", "曲の直近30日の練習記録（練習時間、ループごとの回数と最高速度）を表示する"},
    {"collection list [--json]", "ミュージックフォルダの曲を一覧にする"},
    {"collection import PATH...", "ミュージックフォルダの曲を取り込む"},
    {"record --seconds N", "マイクからN秒録音して取り込む"},
    {"probe FILE [--json]", "ファイルの長さ・サンプルレート・チャンネル数を表示する"},
    {"render IN OUT.wav [--speed R] [--pitch S] [--vocal-cancel] [--channel left|right] [--reverse] [--normalize] "
     "[--eq NAME | --eq-gains g0,...,g9] [--reverb NAME [--reverb-mix M]] [--echo [--echo-mix M]] [--track-settings TRACK_ID] "
     "[--from A] [--to B] [--lrc FILE --line N] "
     "[--repeat N [--gap S | --echo-gap] [--count-in K [--bpm X] [--count-in-first]] [--trainer START,STEP,EVERY,TARGET]]",
     "練習の設定で聞こえる音をWAVに書き出す（--repeat ならAからBのドリルの全体）"},
    {"export-section IN OUT.caf --from A --to B", "AからBまでを切り出す"},
    {"peaks IN [--count N] [--from A] [--to B]", "波形のピークを表示する"},
    {"analyze FILE [--meter 4/4|3/4|6/8] [--json]", "曲のテンポ・拍・小節の頭・調・チューニングを調べる"},
    {"lyrics FILE.lrc", "LRC歌詞を読み、行をJSONで表示する"},
    {"dropbox auth-url", "Dropboxのサインインページのアドレスを表示する"},
    {"dropbox finish REDIRECT_URL", "ブラウザが戻したアドレスでサインインを終える"},
    {"dropbox ls [PATH] [--json]", "Dropboxのフォルダを一覧にする"},
    {"dropbox import PATH...", "Dropboxのファイルを取り込む"},
    {"dropbox signout", "Dropboxからサインアウトする"},
    {"bindings list [--json]", "操作ごとに割り当てたキーとMIDI入力を一覧にする"},
    {"bindings set COMMAND INPUT [--move]", "操作に入力を割り当てる（INPUTは key:Ctrl+Shift+L、midi:note:60、midi:cc:64、midi:cc:64:hold、midi:pc:3。--moveで他の操作から移す）"},
    {"bindings unset COMMAND INPUT", "操作から入力の割り当てを外す"},
    {"bindings reset", "割り当てを初期設定に戻す"},
    {"settings get KEY", "設定の値を表示する"},
    {"settings set KEY VALUE", "設定の値を変える"},
    {"sync [--json]", "同期サーバーと一度同期する"},
    {"sync reset", "同期状態をリセットする（曲は消えない）"},
    {"sync-server init URI", "同期サーバーのデータベースを準備する"},
    {"sync-server add-user URI NAME", "同期サーバーに利用者を加える（パスワードは標準入力から）"},
    {"--help", "この説明を表示する"},
    {"--version", "バージョンを表示する"},
};

} // namespace

QString usageText()
{
    // With N table entries the result has 2N + 4 lines: title, blank, two per entry, blank and the
    // closing note.
    QStringList lines{QStringLiteral("使い方: karvel-cli COMMAND ..."), QString()};
    for (const Synopsis& synopsis : synopses) {
        lines.append(QStringLiteral("  karvel-cli ") + QString::fromUtf8(synopsis.command));
        lines.append(QStringLiteral("      ") + QString::fromUtf8(synopsis.summary));
    }
    lines.append(QString());
    lines.append(QStringLiteral("XDG_DATA_HOME を変えると、別のライブラリを扱います。エラーは標準エラーに日本語で出し、0以外で終わります。"));
    // Lines are joined with '\n' and the text has no trailing newline, so the caller decides how
    // to end the output.
    return lines.join(QLatin1Char('\n'));
}

} // namespace karvel::cli
