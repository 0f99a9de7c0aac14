// Runs random changes to loops, markers and songs' settings through PracticeMemory, against
// another process doing the same in the same folder. Each process touches only what it made
// itself, so the files must end holding exactly what every reported success adds up to. When
// done, prints that as JSON: loops by id (name, start, end), markers by id (name, time),
// settings by song id (rate, position) and the deleted loop and marker ids.
//   practice_operation_run FOLDER SEED N
#include "practice/PracticeMemory.h"
#include "shared/Uuid.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <map>

using namespace karvel;

namespace {

constexpr double songDuration = 300;

template <typename Map>
QUuid pick(const Map& map, QRandomGenerator& random)
{
    auto it = map.begin();
    std::advance(it, random.bounded(int(map.size())));
    return it->first;
}

std::string text(const QUuid& id)
{
    return uuidText(id).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    PracticeMemory memory(QString::fromLocal8Bit(argv[1]));
    const QString tag = QString::fromLocal8Bit(argv[2]);
    QRandomGenerator random(tag.toUInt());
    const int operations = std::stoi(argv[3]);
    const QList<QUuid> songs{makeUuid(), makeUuid(), makeUuid()};

    std::map<QUuid, nlohmann::json> loops;
    std::map<QUuid, nlohmann::json> markers;
    std::map<QUuid, nlohmann::json> settings;
    nlohmann::json deleted = nlohmann::json::array();
    for (int i = 0; i < operations; ++i) {
        const QUuid song = songs.at(random.bounded(int(songs.size())));
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(i);
        const double start = random.bounded(200);
        const double end = start + 1 + random.bounded(50);
        const int choice = random.bounded(10);
        if (choice <= 1 || loops.empty()) {
            const SavedLoop loop = memory.addLoop(song, start, end, songDuration, name);
            loops[loop.id] = {{"name", name.toStdString()}, {"start", start}, {"end", end}};
        } else if (choice == 2) {
            const QUuid id = pick(loops, random);
            memory.renameLoop(id, name);
            loops[id]["name"] = name.toStdString();
        } else if (choice == 3) {
            const QUuid id = pick(loops, random);
            memory.editLoop(id, start, end, songDuration);
            loops[id]["start"] = start;
            loops[id]["end"] = end;
        } else if (choice == 4) {
            const QUuid id = pick(loops, random);
            memory.deleteLoop(id);
            loops.erase(id);
            deleted.push_back(text(id));
        } else if (choice <= 6 || markers.empty()) {
            const Marker marker = memory.addMarker(song, start, songDuration, name);
            markers[marker.id] = {{"name", name.toStdString()}, {"time", start}};
        } else if (choice == 7) {
            const QUuid id = pick(markers, random);
            memory.renameMarker(id, name);
            markers[id]["name"] = name.toStdString();
        } else if (choice == 8) {
            const QUuid id = pick(markers, random);
            memory.deleteMarker(id);
            markers.erase(id);
            deleted.push_back(text(id));
        } else {
            TrackSettings changed = memory.trackSettingsOrDefaults(song);
            changed.rate = 0.25 + random.bounded(375) / 100.0;
            changed.position = start;
            memory.setTrackSettings(changed);
            settings[song] = {{"rate", changed.rate}, {"position", start}};
        }
    }
    nlohmann::json made = {{"loops", nlohmann::json::object()}, {"markers", nlohmann::json::object()},
                           {"settings", nlohmann::json::object()}, {"deleted", deleted}};
    for (const auto& [id, loop] : loops)
        made["loops"][text(id)] = loop;
    for (const auto& [id, marker] : markers)
        made["markers"][text(id)] = marker;
    for (const auto& [id, setting] : settings)
        made["settings"][text(id)] = setting;
    std::cout << made.dump() << std::endl;
    return 0;
}
