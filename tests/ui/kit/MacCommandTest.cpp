/*
 * Checks that each command maps to its raw value and to its "MacCommand."-prefixed notification
 * name, in both directions. It also checks that looking a command up by notification name accepts
 * only an exact, case-sensitive match.
 */
#include "ui/kit/MacCommand.h"

#include <gtest/gtest.h>

using namespace karvel;

TEST(MacCommand, RawValuesAndNotificationNamesInMenuOrder)
{
    // The order here must match allMacCommands(), since entry i of this array is compared with
    // entry i of that list, so reordering either one fails the test.
    const char* expected[] = {"addTrack",       "syncNow",   "showLibrary",   "showPlaylists", "showSettings",
                              "togglePlayback", "nextTrack", "previousTrack", "seekForward",   "seekBackward"};
    ASSERT_EQ(allMacCommands().size(), std::size(expected));
    for (qsizetype index = 0; index < allMacCommands().size(); ++index) {
        const MacCommand command = allMacCommands().at(index);
        const QString raw = QString::fromLatin1(expected[index]);
        EXPECT_EQ(rawValue(command), raw);
        EXPECT_EQ(notificationName(command), QStringLiteral("MacCommand.") + raw);
        EXPECT_EQ(macCommandFromRawValue(raw), command);
        EXPECT_EQ(macCommandFromNotificationName(notificationName(command)), command);
    }
}

TEST(MacCommand, NamesMatchOnlyExactly)
{
    // Each name differs from a valid one only by case, whitespace, a missing or doubled prefix, or
    // is empty, and every one must give no command.
    for (const char* name : {"", "MacCommand.", "addTrack", "MacCommand.AddTrack", "macCommand.addTrack",
                             "MacCommand.addTrack ", " MacCommand.addTrack", "MacCommand.addtrack",
                             "MacCommand.MacCommand.addTrack"})
        EXPECT_FALSE(macCommandFromNotificationName(QString::fromLatin1(name))) << name;
}
