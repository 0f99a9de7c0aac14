#pragma once

#include <QString>

namespace karvel {

// The server and user a PostgreSQL URI logs in as ("user@host:port"), whatever options follow:
// what the keychain keeps the password under.
QString serverAccount(const QString& uri);
// The server, user and database a URI names, or the SQLite file: what the change token and
// the zone belong to.
QString serverIdentity(const QString& uri);

// How texts name the server: host and port of a network server, the path of a file; empty
// when the URI names neither.
QString serverDisplayName(const QString& uri);

// Throws SyncError for a URI that holds a password, in its user part or as a password or
// sslpassword option (libpq's keyword form too, in any case): whoever stores a server URI
// checks it first.
void requireNoPasswordIn(const QString& uri);
// The URI with every password in it replaced, for printing.
QString withoutPasswords(const QString& uri);

} // namespace karvel
