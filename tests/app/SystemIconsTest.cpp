#include "SystemIcons.h"
#include "Tab.h"

#include <QIcon>

#include <gtest/gtest.h>

using namespace karvel;

TEST(SystemIcons, EveryMappedIconExistsInTheInstalledTheme)
{
    installIconThemeFallback();
    const auto& table = systemImageIconTable();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry)
        EXPECT_TRUE(QIcon::hasThemeIcon(entry.value())) << entry.key().toStdString() << " -> " << entry.value().toStdString();
}

TEST(SystemIcons, EveryTabHasAnIconAndUnknownNamesHaveNone)
{
    for (Tab tab : allTabs())
        EXPECT_FALSE(iconNameForSystemImage(tabSystemImage(tab)).isEmpty()) << tabLabel(tab).toStdString();
    EXPECT_TRUE(iconNameForSystemImage(QStringLiteral("no.such.symbol")).isEmpty());
}
