/*
 * Maps the channel-mode and reverb-preset enums to the labels the screen shows, and lists each
 * enum's values in declaration order. It also holds the built-in EQ presets and builds
 * PlaybackEngineError with a user-facing message chosen from its case. The lists and presets are
 * function-local statics: each is built on its first call and then returned by reference, so every
 * caller shares the same object.
 */
#include "playback/PlaybackTypes.h"

#include "shared/Uuid.h"

namespace karvel::playback {

QString rawValue(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::stereo:
        return QStringLiteral("ステレオ");
    case ChannelMode::leftOnly:
        return QStringLiteral("左のみ");
    case ChannelMode::rightOnly:
        return QStringLiteral("右のみ");
    }
    // Reached only by a value outside the enumerators, such as an integer cast to the enum, which
    // gets an empty label.
    return {};
}

QString rawValue(ReverbPresetOption option)
{
    switch (option) {
    case ReverbPresetOption::off:
        return QStringLiteral("オフ");
    case ReverbPresetOption::smallRoom:
        return QStringLiteral("小さな部屋");
    case ReverbPresetOption::room:
        return QStringLiteral("部屋");
    case ReverbPresetOption::hall:
        return QStringLiteral("ホール");
    case ReverbPresetOption::cathedral:
        return QStringLiteral("聖堂");
    case ReverbPresetOption::plate:
        return QStringLiteral("プレート");
    }
    return {};
}

const QList<ChannelMode>& allChannelModes()
{
    // Initialised once on first use (C++ guarantees this is thread-safe), so every caller gets a
    // reference to the same list.
    static const QList<ChannelMode> modes{ChannelMode::stereo, ChannelMode::leftOnly, ChannelMode::rightOnly};
    return modes;
}

const QList<ReverbPresetOption>& allReverbPresetOptions()
{
    static const QList<ReverbPresetOption> options{ReverbPresetOption::off,  ReverbPresetOption::smallRoom,
                                                   ReverbPresetOption::room, ReverbPresetOption::hall,
                                                   ReverbPresetOption::cathedral, ReverbPresetOption::plate};
    return options;
}

const std::vector<EQPreset>& EQPreset::presets()
{
    // Each preset carries ten gains, one per band, as the header requires. The vector is built
    // once, so each preset's id stays the same for the rest of the run, and a stored copy still
    // compares equal through operator==.
    static const std::vector<EQPreset> builtIn{
        {makeUuid(), QStringLiteral("フラット"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {makeUuid(), QStringLiteral("ボーカル強調"), {-2, -2, 0, 2, 4, 4, 2, 0, -1, -2}},
        {makeUuid(), QStringLiteral("ベース強調"), {6, 5, 3, 1, 0, -1, -1, 0, 0, 0}},
        {makeUuid(), QStringLiteral("ギター強調"), {-2, -1, 0, 2, 3, 4, 3, 1, 0, -1}},
        {makeUuid(), QStringLiteral("ドンシャリ"), {5, 4, 1, -2, -3, -3, -2, 1, 4, 5}},
    };
    return builtIn;
}

namespace {

// Turns each case into the message the user sees; an out-of-range case yields an empty message.
QString describe(PlaybackEngineError::Case errorCase)
{
    switch (errorCase) {
    case PlaybackEngineError::Case::bufferAllocationFailed:
        return QStringLiteral("音声バッファの確保に失敗しました。");
    case PlaybackEngineError::Case::fileTooLong:
        return QStringLiteral("この音声ファイルは長すぎるため読み込めません。");
    case PlaybackEngineError::Case::emptySection:
        return QStringLiteral("書き出す区間が空です。B点をA点より後に設定し直してください。");
    }
    return {};
}

} // namespace

// The message goes to the Error base, while the case is kept separately so callers can branch on
// it without parsing text.
PlaybackEngineError::PlaybackEngineError(Case errorCase)
    : Error(describe(errorCase))
    , m_case(errorCase)
{
}

} // namespace karvel::playback
