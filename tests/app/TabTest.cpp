#include "app/Tab.h"
#include "ui/kit/SystemIcons.h"

#include <gtest/gtest.h>

using namespace karvel;

TEST(SystemIcons, EveryTabHasAnIconAndUnknownNamesHaveNone)
{
    for (Tab tab : allTabs())
        EXPECT_FALSE(iconNameForSystemImage(tabSystemImage(tab)).isEmpty()) << tabLabel(tab).toStdString();
    EXPECT_TRUE(iconNameForSystemImage(QStringLiteral("no.such.symbol")).isEmpty());
}
