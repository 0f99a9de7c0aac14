/*
 * Checks that, once the fallback icon theme is installed, every name in the system-image icon
 * table resolves in the current theme.
 */
#include "ui/kit/SystemIcons.h"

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
