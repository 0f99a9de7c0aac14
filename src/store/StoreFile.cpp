/*
 * Remembers what one store file last held so that reads report only real changes, and replaces the
 * file whole on every write. readIfChanged compares existence, bytes and read error with the
 * remembered Version; a difference records whether the file is unreadable and clears any pending
 * faulty bytes. Writes refuse an unreadable file, set faulty bytes aside first, then replace the
 * file and remember what they wrote.
 */
#include "store/StoreFile.h"

#include "shared/Error.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace karvel {

std::size_t uuidSlotHash(const QUuid& id)
{
    const std::uint64_t high = std::uint64_t(id.data1) << 32 | std::uint64_t(id.data2) << 16 | id.data3;
    std::uint64_t low = 0;
    std::memcpy(&low, id.data4, sizeof low);
    std::uint64_t mixed = (high ^ (low * 0x9E3779B97F4A7C15)) * 0xC2B2AE3D27D4EB4F;
    // Folds the mixed high bits down, since a slot uses only the lowest bits.
    mixed ^= mixed >> 29;
    return std::size_t(mixed);
}

StoreFile::StoreFile(QString path)
    : m_path(std::move(path))
{
}

StoreFile::Reading StoreFile::readIfChanged()
{
    Version version;
    Reading reading;
    try {
        reading.bytes = files::readWholeFile(m_path);
        version.exists = reading.bytes.has_value();
        if (reading.bytes)
            version.bytes = *reading.bytes;
    } catch (const Error& error) {
        reading.bytes.reset();
        // A read error counts as an existing file without bytes; the same message next time
        // compares equal, so it is reported once.
        version = {true, {}, error.description()};
    }
    if (m_version == version)
        return reading;
    m_unreadable = version.unreadable;
    m_version = std::move(version);
    // Faulty bytes of older contents are stale; loadIfChanged sets them again when these fail too.
    m_faultyBytes.reset();
    reading.changed = true;
    return reading;
}

void StoreFile::forget()
{
    m_version.reset();
}

std::optional<QSet<QUuid>> StoreFile::loadIdsIfChanged(const std::function<bool(QSet<QUuid>&)>& repair)
{
    const auto repairList = [&repair](QList<QUuid>& list) {
        QSet<QUuid> set(list.begin(), list.end());
        // No repair, or one that drops nothing, leaves the file unmarked as faulty.
        if (!repair || !repair(set))
            return false;
        list = QList<QUuid>(set.begin(), set.end());
        return true;
    };
    const auto ids = loadIfChanged<QUuid>([](const QByteArray& bytes) { return json::decodeArray(bytes, json::uuidFrom); }, repairList);
    if (!ids)
        return std::nullopt;
    return QSet<QUuid>(ids->begin(), ids->end());
}

void StoreFile::keepFaultyCopy()
{
    if (!m_faultyBytes)
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    // A second copy within the same second gets -2, then -3, and so on.
    for (int n = 2; files::fileExists(aside); ++n)
        aside = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    files::atomicWrite(aside, *m_faultyBytes);
    m_faultyBytes.reset();
}

void StoreFile::removeLeftoverTemporaries()
{
    files::removeLeftoverTemporaries(m_path);
}

void StoreFile::write(const json::Ordered& array)
{
    writeBytes(json::encode(array));
}

void StoreFile::writeArray(const QList<QByteArray>& encodedElements)
{
    // Brackets plus one comma per element, one more than needed: three 5-byte elements reserve
    // 2+3+15=20 and write 19.
    qsizetype size = 2 + encodedElements.size();
    for (const QByteArray& element : encodedElements)
        size += element.size();
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append('[');
    for (const QByteArray& element : encodedElements) {
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(element);
    }
    bytes.append(']');
    writeBytes(bytes);
}

void StoreFile::requireWritable() const
{
    if (m_unreadable) {
        throw Error(QStringLiteral("「%1」を保存できませんでした: 読み込めないファイルは上書きしません（%2）")
                        .arg(files::fileName(m_path), *m_unreadable));
    }
}

void StoreFile::writeBytes(const QByteArray& bytes)
{
    requireWritable();
    removeLeftoverTemporaries();
    // Never replace the only copy of what could not be read.
    keepFaultyCopy();
    files::atomicWrite(m_path, bytes);
    // The file now holds these bytes, so the next read sees no change.
    m_version = Version{true, bytes, std::nullopt};
}

void StoreFile::writeIds(const QSet<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(uuidText(id));
    // Sorting makes the same set always write the same bytes, whatever the hash order.
    std::sort(texts.begin(), texts.end());
    json::Ordered array = json::Ordered::array();
    for (const QString& text : texts)
        array.push_back(text.toStdString());
    write(array);
}

} // namespace karvel
