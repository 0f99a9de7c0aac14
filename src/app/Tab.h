#pragma once

#include <QList>
#include <QString>

namespace karvel {

// The root tabs, in the order they are shown.
enum class Tab {
    library,
    playlists,
    settings,
};

const QList<Tab>& allTabs();

QString tabLabel(Tab tab);
// The system image each tab names; SystemIcons turns it into a desktop icon name.
QString tabSystemImage(Tab tab);

} // namespace karvel
