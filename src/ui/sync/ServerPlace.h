#pragma once

#include <QString>

namespace karvel {

// Where synced songs are kept, in words a user can check: the server's host, or the file
// on this computer. For the footer that tells the user where their data goes.
QString serverPlaceText(const QString& serverUri);

} // namespace karvel
