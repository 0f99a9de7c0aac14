#pragma once

#include "shared/Error.h"
#include "shared/Timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace karvel {

// The error codes of the sync server, numbered as the engine's message table expects them.
namespace cloudErrorCode {
inline constexpr int internalError = 1;
inline constexpr int networkUnavailable = 3;
inline constexpr int networkFailure = 4;
inline constexpr int notAuthenticated = 9;
inline constexpr int invalidArguments = 12;
inline constexpr int assetFileNotFound = 16;
inline constexpr int changeTokenExpired = 21;
inline constexpr int quotaExceeded = 25;
inline constexpr int zoneNotFound = 26;
inline constexpr int userDeletedZone = 28;
// Codes of this sync server alone, with texts that say what to do.
inline constexpr int passwordRefused = 101;
inline constexpr int databaseNotFound = 102;
inline constexpr int connectionRefused = 103;
// A downloaded asset could not be written here (a full disk): the whole fetch fails.
inline constexpr int assetNotStored = 104;
// The asset's bytes are not what the server announced: that record's audio is refused.
inline constexpr int assetDamaged = 105;
// The server could not prove it is the host the URI names (its certificate), or offers no TLS.
inline constexpr int serverNotVerified = 106;
} // namespace cloudErrorCode

class CloudError : public Error {
public:
    CloudError(int code, QString description) : Error(std::move(description)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// One field value of a record: text, a number, a date or a list of texts.
using CloudValue = std::variant<QString, double, Timestamp, QStringList>;

struct CloudRecord {
    QString type;
    QString name;
    QHash<QString, CloudValue> fields;
    // A local file: the file to upload on save; on fetch, the downloaded copy.
    std::optional<QString> assetPath;

    bool operator==(const CloudRecord&) const = default;
};

// How requests reach the server, as far as the last one tells.
enum class ConnectionSecurity { unknown, thisMachine, encrypted, unencrypted };

enum class AccountStatus { couldNotDetermine = 0, available = 1, restricted = 2, noAccount = 3, temporarilyUnavailable = 4 };

struct FetchedRecord {
    QString recordName;
    // Exactly one of the two is set.
    std::optional<CloudRecord> record;
    std::optional<CloudError> error;
    // Set when the record came without its asset because the asset's bytes were damaged.
    std::optional<CloudError> assetError;
};

struct ZoneChangesPage {
    QList<FetchedRecord> modifications;
    QStringList deletions;
    QByteArray token;
    bool moreComing = false;
};

struct ItemResult {
    QString recordName;
    std::optional<CloudError> error;
};

struct ModifyResult {
    QList<ItemResult> saves;
    QList<ItemResult> deletes;
};

// What the sync engine asks of a server, and nothing else. Calls block; the engine makes
// them one at a time off the main thread. Each throws CloudError when the whole request fails.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    virtual AccountStatus accountStatus() = 0;
    virtual ConnectionSecurity connectionSecurity() { return ConnectionSecurity::thisMachine; }
    // Creating a zone that exists already succeeds and keeps its records.
    virtual void saveZone(const QString& zone) = 0;
    // Changes after `token` (all of the zone without one). Assets are downloaded into
    // `assetDirectory`, which the caller removes when it has installed them; one that cannot
    // be written there whole fails the request (assetNotStored), one whose bytes differ from
    // its announced size is left out with the record's assetError.
    virtual ZoneChangesPage fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                             const QString& assetDirectory) = 0;
    // Saves overwrite every field the record names; not atomic: each item has its result.
    // A save without an asset keeps the asset the record already has.
    virtual ModifyResult modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                                       const QStringList& deletions) = 0;
    // The names of the records that have an asset.
    virtual QSet<QString> assetNames(const QString& zone) = 0;
};

} // namespace karvel
