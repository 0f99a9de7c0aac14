#include "library/StoreFile.h"

#include "library/FileServices.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QDateTime>

#include <algorithm>

namespace karvel {

StoreFile::StoreFile(QString path)
    : m_path(std::move(path))
{
    files::removeLeftoverTemporaries(m_path);
}

std::optional<QByteArray> StoreFile::readBytes() const
{
    return files::readWholeFile(m_path);
}

QSet<QUuid> StoreFile::loadUuidSet()
{
    const QList<QUuid> ids = load<QUuid>([](const json::Value& element) { return json::uuidFrom(element); });
    return QSet<QUuid>(ids.begin(), ids.end());
}

void StoreFile::keepUndecodableCopy()
{
    if (!m_undecodableBytes)
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; files::fileExists(aside); ++n)
        aside = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    try {
        files::atomicWrite(aside, *m_undecodableBytes);
        m_undecodableBytes.reset();
    } catch (const Error&) {
        // Keep the bytes: the next write tries again before it replaces the file.
    }
}

void StoreFile::write(const json::Ordered& array)
{
    writeBytes(json::encode(array));
}

void StoreFile::writeBytes(const QByteArray& bytes)
{
    keepUndecodableCopy();
    if (m_undecodableBytes)
        return; // never replace the only copy of what could not be read
    try {
        files::atomicWrite(m_path, bytes);
    } catch (const Error&) {
        // A failed write keeps the previous file; the next save writes the current state.
    }
}

void StoreFile::writeUuidSet(const QSet<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(uuidText(id));
    std::sort(texts.begin(), texts.end());
    json::Ordered array = json::Ordered::array();
    for (const QString& text : texts)
        array.push_back(text.toStdString());
    write(array);
}

} // namespace karvel
