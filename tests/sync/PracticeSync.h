#pragma once

#include <QString>

namespace karvel::test {

// Two devices on the server `uri` names: loops, markers and songs' settings made, changed and
// deleted on one reach the other, and so does a deleted song's detached practice.
void expectPracticeTravelsBetweenTwoDevices(const QString& uri, const QString& password = {});

} // namespace karvel::test
