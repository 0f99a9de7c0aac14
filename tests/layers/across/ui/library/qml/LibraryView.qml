import QtQuick
import Karvel.Playlists

Item {}
