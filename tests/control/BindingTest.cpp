/*
 * Tests how control inputs are written, stored and acted on. parseBindingInput turns text such as
 * key:Ctrl+Shift+L or midi:cc:64:hold into a BindingInput with one canonical text. BindingTable
 * maps commands to inputs and saves them in a UserDefaults file. BindingDispatcher turns MIDI
 * events into press and release signals for the bound command or, while learning, into a new
 * input. Further tables cover reading raw MIDI bytes into events and choosing which ports to open.
 */
#include "control/BindingDispatcher.h"
#include "control/BindingInput.h"
#include "control/BindingTable.h"
#include "control/Commands.h"
#include "control/MidiInput.h"
#include "shared/Error.h"
#include "shared/UserDefaults.h"

#include "TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace karvel;
using namespace karvel::control;

namespace {

struct ParseCase {
    const char* text;
    const char* canonical; // nullptr: refused
};

class BindingInputParse : public testing::TestWithParam<ParseCase> {};

TEST_P(BindingInputParse, ReadsOrRefusesInJapanese)
{
    const ParseCase& row = GetParam();
    const QString text = QString::fromUtf8(row.text);
    // A refused text must throw Error, whose description says it cannot be read and repeats the
    // text; examples are the empty string and midi:note:128.
    if (!row.canonical) {
        try {
            parseBindingInput(text);
            FAIL() << "accepted " << row.text;
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("読めません"))) << error.what();
            EXPECT_TRUE(error.description().contains(text)) << error.what();
        }
        return;
    }
    const BindingInput input = parseBindingInput(text);
    EXPECT_EQ(input.text(), QString::fromUtf8(row.canonical));
    // Parsing the canonical text must give back an equal input, so stored text reads back as the
    // same binding.
    EXPECT_EQ(parseBindingInput(input.text()), input);
}

// Modifiers are normalized to Ctrl then Shift with a capitalized key, and note numbers run from 0
// to 127. :hold is accepted only on cc. Key sequences with a comma, unknown key names and unknown
// prefixes are refused.
INSTANTIATE_TEST_SUITE_P(Table, BindingInputParse,
    testing::Values(ParseCase{"key:Ctrl+Shift+L", "key:Ctrl+Shift+L"}, ParseCase{"key:shift+ctrl+l", "key:Ctrl+Shift+L"},
        ParseCase{"key:Space", "key:Space"}, ParseCase{"key:F5", "key:F5"}, ParseCase{"midi:note:60", "midi:note:60"},
        ParseCase{"midi:note:0", "midi:note:0"}, ParseCase{"midi:cc:64", "midi:cc:64"},
        ParseCase{"midi:cc:64:hold", "midi:cc:64:hold"}, ParseCase{"midi:pc:3", "midi:pc:3"},
        ParseCase{"midi:note:128", nullptr}, ParseCase{"midi:note:-1", nullptr}, ParseCase{"midi:note:x", nullptr},
        ParseCase{"midi:pc:3:hold", nullptr}, ParseCase{"midi:note:60:hold", nullptr}, ParseCase{"midi:cc", nullptr},
        ParseCase{"midi:sysex:1", nullptr}, ParseCase{"key:", nullptr}, ParseCase{"key:Ctrl+K, Ctrl+L", nullptr},
        ParseCase{"key:Frobnicate", nullptr}, ParseCase{"pedal:1", nullptr}, ParseCase{"", nullptr}));

class BindingTableTest : public testing::Test {
protected:
    // Members initialize in declaration order: path, then defaults on that file, then table
    // reading defaults. This order must stay.
    QString path = test::TestEnvironment::instance().makeFolder(QStringLiteral("bindings")) + QStringLiteral("/karvel.conf");
    UserDefaults defaults{path};
    BindingTable table{defaults};
};

struct AssignCase {
    const char* command;
    const char* input;
    bool takeFromOther;
    const char* refusal; // nullptr: bound
};

class BindingAssign : public BindingTableTest, public testing::WithParamInterface<AssignCase> {};

TEST_P(BindingAssign, BindsOrNamesTheConflict)
{
    const AssignCase& row = GetParam();
    // Binding pitchUp to midi:cc:64 gives the rows a second conflict, besides the default
    // key:Space on togglePlayback.
    table.assign(QStringLiteral("pitchUp"), parseBindingInput(QStringLiteral("midi:cc:64")));
    const BindingInput input = parseBindingInput(QString::fromUtf8(row.input));
    const QString command = QString::fromUtf8(row.command);
    if (row.refusal) {
        try {
            table.assign(command, input, row.takeFromOther);
            FAIL() << "bound " << row.input;
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(row.refusal))) << error.what();
        }
        return;
    }
    table.assign(command, input, row.takeFromOther);
    ASSERT_NE(table.commandFor(input), nullptr);
    EXPECT_EQ(table.commandFor(input)->id, command);
    // A new table over the same defaults must see the binding, so assign also saves it.
    EXPECT_EQ(BindingTable(defaults).commandFor(input)->id, command);
}

// cc:64:hold collides with cc:64, so the hold mark does not make it a different control. pitchUp
// may still take cc:64:hold because the clash is with its own binding. holdToPlay needs an input
// whose release is known: a key or a cc marked hold, not pc or a plain cc.
INSTANTIATE_TEST_SUITE_P(Table, BindingAssign,
    testing::Values(AssignCase{"togglePlayback", "midi:note:60", false, nullptr},
        AssignCase{"seekForward", "key:Space", false, "「再生/一時停止」に割り当てられています"},
        AssignCase{"seekForward", "key:Space", true, nullptr},
        AssignCase{"togglePlayback", "midi:cc:64:hold", false, "「キーを半音上げる」に割り当てられています"},
        AssignCase{"togglePlayback", "midi:cc:64", true, nullptr},
        AssignCase{"pitchUp", "midi:cc:64:hold", false, nullptr},
        AssignCase{"holdToPlay", "midi:pc:3", false, "離したことが分かる入力"},
        AssignCase{"holdToPlay", "midi:cc:20", false, "離したことが分かる入力"},
        AssignCase{"holdToPlay", "midi:cc:20:hold", false, nullptr},
        AssignCase{"holdToPlay", "key:H", false, nullptr}, AssignCase{"addMarker", "midi:note:61", false, nullptr},
        AssignCase{"frobnicate", "midi:note:62", false, "「frobnicate」という操作はありません"}));

TEST_F(BindingTableTest, MovingAnInputTakesItFromItsOldCommand)
{
    table.assign(QStringLiteral("seekForward"), parseBindingInput(QStringLiteral("key:Space")), true);
    // togglePlayback loses Space and is left with no input at all, both in memory and in the saved
    // file.
    EXPECT_TRUE(table.inputs(QStringLiteral("togglePlayback")).isEmpty());
    EXPECT_TRUE(BindingTable(defaults).inputs(QStringLiteral("togglePlayback")).isEmpty());
}

TEST_F(BindingTableTest, ResetBringsBackTheDefaults)
{
    table.assign(QStringLiteral("seekForward"), parseBindingInput(QStringLiteral("key:Space")), true);
    table.unassign(QStringLiteral("showLibrary"), parseBindingInput(QStringLiteral("key:Ctrl+1")));
    // Reset undoes both the move of Space and the removal of Ctrl+1, and the new table shows that
    // the reset is saved.
    table.resetToDefaults();
    EXPECT_EQ(table.commandFor(parseBindingInput(QStringLiteral("key:Space")))->id, QStringLiteral("togglePlayback"));
    EXPECT_EQ(BindingTable(defaults).commandFor(parseBindingInput(QStringLiteral("key:Ctrl+1")))->id, QStringLiteral("showLibrary"));
}

TEST_F(BindingTableTest, UnassigningAnInputNotBoundIsRefused)
{
    EXPECT_THROW(table.unassign(QStringLiteral("togglePlayback"), parseBindingInput(QStringLiteral("midi:note:1"))), Error);
}

TEST_F(BindingTableTest, AStoredEntryThatNoLongerReadsLeavesTheOthers)
{
    // note 999 is out of range and is dropped, while 40 stays. The stored list replaces
    // togglePlayback's default Space, and commands not in the stored text keep their defaults, for
    // example Ctrl+2.
    defaults.setValue(BindingTable::settingsKey(), QStringLiteral(R"({"togglePlayback":["midi:note:999","midi:note:40"]})"));
    table.reload();
    EXPECT_EQ(table.inputs(QStringLiteral("togglePlayback")), QList<BindingInput>{parseBindingInput(QStringLiteral("midi:note:40"))});
    EXPECT_EQ(table.commandFor(parseBindingInput(QStringLiteral("key:Ctrl+2")))->id, QStringLiteral("showPlaylists"));
}

TEST_F(BindingTableTest, AControlChangeActsOnceEachTimeItCrossesTheMiddle)
{
    table.assign(QStringLiteral("holdToPlay"), parseBindingInput(QStringLiteral("midi:cc:64:hold")));
    table.assign(QStringLiteral("speedUp"), parseBindingInput(QStringLiteral("midi:cc:11")));
    BindingDispatcher dispatcher(table);
    QStringList seen;
    QObject::connect(&dispatcher, &BindingDispatcher::commandPressed, [&seen](const QString& id) { seen << QStringLiteral("+") + id; });
    QObject::connect(&dispatcher, &BindingDispatcher::commandReleased, [&seen](const QString& id) { seen << QStringLiteral("-") + id; });
    // With hold, values of 64 and above count as pressed and 63 and below as released. So 0, 30
    // and 63 stay low, 64 presses, 100 to 90 stay high, 63 releases, and 127 presses again. The
    // events come on channel 3, which the binding text does not mention.
    for (int value : {0, 30, 63, 64, 100, 127, 90, 63, 10, 0, 127})
        dispatcher.handle({MidiEvent::Type::controlChange, 3, 64, value});
    // Without hold, each rise past the middle presses and nothing is released, so 127, 0, 127
    // gives two presses.
    for (int value : {127, 0, 127})
        dispatcher.handle({MidiEvent::Type::controlChange, 0, 11, value});
    EXPECT_EQ(seen, (QStringList{u"+holdToPlay"_qs, u"-holdToPlay"_qs, u"+holdToPlay"_qs, u"+speedUp"_qs, u"+speedUp"_qs}));
}

TEST_F(BindingTableTest, LearningAHeldCommandTakesAControlChangeWithItsRelease)
{
    BindingDispatcher dispatcher(table);
    QSignalSpy learnt(&dispatcher, &BindingDispatcher::learnt);
    QSignalSpy pressed(&dispatcher, &BindingDispatcher::commandPressed);
    dispatcher.startLearning(QStringLiteral("holdToPlay"));
    // A low value then a high one lets the learner see the control cross, so it learns a cc with
    // :hold. The events are only learnt and not dispatched as a press, and learning then stops.
    dispatcher.handle({MidiEvent::Type::controlChange, 0, 4, 0});
    dispatcher.handle({MidiEvent::Type::controlChange, 0, 4, 127});
    ASSERT_EQ(learnt.size(), 1);
    EXPECT_EQ(learnt[0][1].value<BindingInput>().text(), QStringLiteral("midi:cc:4:hold"));
    EXPECT_FALSE(dispatcher.isLearning());
    EXPECT_TRUE(pressed.isEmpty());
}

struct BytesCase {
    std::vector<unsigned char> bytes;
    std::optional<MidiEvent::Type> type;
    int number;
};

class MidiBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(MidiBytes, ReadsTheChannelMessagesBindingsUse)
{
    const BytesCase& row = GetParam();
    const std::optional<MidiEvent> event = midiEventFromBytes(row.bytes.data(), row.bytes.size());
    ASSERT_EQ(event.has_value(), row.type.has_value());
    if (!event)
        return;
    EXPECT_EQ(event->type, *row.type);
    EXPECT_EQ(event->number, row.number);
    // The channel is the low four bits of the status byte; for example, 0xB9 is a control change
    // on channel 9.
    EXPECT_EQ(event->channel, row.bytes[0] & 0x0F);
}

// A note on with velocity 0 counts as a note off. Pitch bend (0xE0), a one-byte system message and
// a note on missing its velocity give no event.
INSTANTIATE_TEST_SUITE_P(Table, MidiBytes,
    testing::Values(BytesCase{{0x90, 60, 100}, MidiEvent::Type::noteOn, 60}, BytesCase{{0x95, 60, 0}, MidiEvent::Type::noteOff, 60},
        BytesCase{{0x80, 61, 64}, MidiEvent::Type::noteOff, 61}, BytesCase{{0xB9, 64, 127}, MidiEvent::Type::controlChange, 64},
        BytesCase{{0xC2, 3}, MidiEvent::Type::programChange, 3}, BytesCase{{0xE0, 0, 64}, std::nullopt, 0},
        BytesCase{{0xF8}, std::nullopt, 0}, BytesCase{{0x90, 60}, std::nullopt, 0}));

struct PortCase {
    bool isJack;
    const char* name;
    bool opened;
};

class PortChoice : public testing::TestWithParam<PortCase> {};

TEST_P(PortChoice, EachDeviceIsHeardOnce)
{
    EXPECT_EQ(isPortToOpen(GetParam().isJack, QString::fromUtf8(GetParam().name)), GetParam().opened);
}

// ALSA ports are opened except those of a client named KARVEL. On JACK only plain client ports are
// opened, while a2j bridges, system capture ports and KARVEL ports are skipped, so a device
// reachable both ways is heard once.
INSTANTIATE_TEST_SUITE_P(Table, PortChoice,
    testing::Values(PortCase{false, "FS-5U:FS-5U MIDI 1 24:0", true}, PortCase{false, "Midi Through:Midi Through Port-0 14:0", true},
        PortCase{false, "KARVEL:in 128:0", false}, PortCase{true, "pedal:out", true},
        PortCase{true, "a2j:FS-5U [24] (capture): FS-5U MIDI 1", false}, PortCase{true, "system:midi_capture_1", false},
        PortCase{true, "KARVEL-01:in", false}));

} // namespace
