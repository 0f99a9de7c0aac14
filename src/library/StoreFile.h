#pragma once

#include "shared/Json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

namespace karvel {

// One JSON array file of a store. Reading never fails: a missing file is an empty array,
// and an undecodable one is an empty array too, but its bytes are copied aside
// ("<name>.corrupt-<time>") before the first write replaces them, so nothing the user had
// is lost silently. Write errors are swallowed; the previous file stays intact.
class StoreFile {
public:
    explicit StoreFile(QString path);

    const QString& path() const { return m_path; }

    // Decodes every element with `decodeElement`; any DecodeError empties the result.
    template <typename T>
    QList<T> load(const std::function<T(const json::Value&)>& decodeElement)
    {
        QList<T> items;
        const auto bytes = readBytes();
        if (!bytes)
            return items;
        try {
            const json::Value array = json::parse(*bytes);
            if (!array.is_array())
                throw json::DecodeError("array expected");
            items.reserve(qsizetype(array.size()));
            for (const auto& element : array)
                items.append(decodeElement(element));
        } catch (const json::DecodeError&) {
            m_undecodableBytes = *bytes;
            items.clear();
        }
        return items;
    }

    QSet<QUuid> loadUuidSet();

    void write(const json::Ordered& array);
    // Already encoded in the form json::encode gives.
    void writeBytes(const QByteArray& bytes);
    void writeUuidSet(const QSet<QUuid>& ids);

private:
    std::optional<QByteArray> readBytes() const;
    void keepUndecodableCopy();

    QString m_path;
    std::optional<QByteArray> m_undecodableBytes;
};

} // namespace karvel
