/*
 * Maps each root tab to its Japanese label and to its system image name. Each switch covers all
 * three enumerators, so only a value outside them reaches Q_UNREACHABLE.
 */
#include "app/Tab.h"

namespace karvel {

const QList<Tab>& allTabs()
{
    // The list is built once, on the first call, and every caller shares it by reference.
    static const QList<Tab> tabs{Tab::library, Tab::playlists, Tab::settings};
    return tabs;
}

QString tabLabel(Tab tab)
{
    switch (tab) {
    case Tab::library: return QStringLiteral("ライブラリ");
    case Tab::playlists: return QStringLiteral("プレイリスト");
    case Tab::settings: return QStringLiteral("設定");
    }
    Q_UNREACHABLE();
}

QString tabSystemImage(Tab tab)
{
    switch (tab) {
    case Tab::library: return QStringLiteral("music.note.list");
    case Tab::playlists: return QStringLiteral("rectangle.stack");
    case Tab::settings: return QStringLiteral("gearshape");
    }
    Q_UNREACHABLE();
}

} // namespace karvel
