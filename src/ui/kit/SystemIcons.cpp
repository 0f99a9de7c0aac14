/*
 * Translates the screens' system image names into freedesktop icon names and prepares QIcon so
 * that those names resolve. systemImageIconTable holds the single mapping, and both
 * iconNameForSystemImage and the QML singleton's name() read it. installIconThemeFallback widens
 * the theme search paths, sets Adwaita as the fallback theme and supplies a base theme when none
 * is set. It changes only how later lookups by name resolve.
 */
#include "ui/kit/SystemIcons.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>

namespace karvel {

const QHash<QString, QString>& systemImageIconTable()
{
    // Built once on first use and shared by every caller. Several names share one icon; for
    // example, "plus" and "plus.circle.fill" both give list-add-symbolic. Adding a screen icon
    // means adding its key here, since any other name maps to nothing.
    static const QHash<QString, QString> table{
        {QStringLiteral("music.note.list"), QStringLiteral("folder-music-symbolic")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("tab-new-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("pencil.circle.fill"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("video"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("text.quote"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("shuffle"), QStringLiteral("media-playlist-shuffle-symbolic")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("repeat.1"), QStringLiteral("media-playlist-repeat-song-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward-symbolic")},
        {QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
    };
    return table;
}

void installIconThemeFallback()
{
    // Starts from Qt's current paths, so every folder Qt already searches keeps its place ahead of
    // the added ones.
    QStringList searchPaths = QIcon::themeSearchPaths();
    // ~/.icons comes first, then every "icons" folder found under the generic data locations, in
    // the order QStandardPaths returns them.
    QStringList standardFolders{QDir::homePath() + QStringLiteral("/.icons")};
    standardFolders += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                 QStandardPaths::LocateDirectory);
    // Folders already present are skipped, so a second call adds no duplicates.
    for (const QString& folder : standardFolders) {
        if (!searchPaths.contains(folder))
            searchPaths.append(folder);
    }
    QIcon::setThemeSearchPaths(searchPaths);
    // The fallback theme is consulted when the current theme lacks an icon.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // With no theme at all Qt never reaches the fallback; hicolor is the base every theme
    // inherits from.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
}

QString iconNameForSystemImage(const QString& systemImage)
{
    // QHash::value returns a default-constructed QString for a missing key, which gives the empty
    // name.
    return systemImageIconTable().value(systemImage);
}

} // namespace karvel
