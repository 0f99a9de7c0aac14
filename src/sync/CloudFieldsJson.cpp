/*
 * Converts record fields to and from the tagged JSON a server backend stores, and packs the change
 * token into bytes. Encoding sorts the keys so the output does not depend on hash order. Decoding
 * turns every shape it does not know, and every parse error, into one internalError CloudError. A
 * token is a version byte, the zone epoch's raw bytes, and the change number as a big-endian
 * 64-bit integer.
 */
#include "sync/CloudFieldsJson.h"

#include "shared/Json.h"
#include "shared/StoredText.h"

#include <QDataStream>
#include <QIODevice>

namespace karvel {

namespace {

constexpr quint8 tokenVersion = 1;
// This is the epoch length a token must carry, so a readable token is 1 + 16 + 8 = 25 bytes long.
constexpr qsizetype epochSize = 16;

// Text stored before NUL was dropped at input still reaches the server without it.
std::string sendable(const QString& text)
{
    return json::utf8(storableText(text));
}

} // namespace

QByteArray encodeCloudFields(const QHash<QString, CloudValue>& fields)
{
    json::Ordered object = json::Ordered::object();
    QStringList keys = fields.keys();
    // Keys are sorted so the same fields always give the same JSON text.
    keys.sort();
    for (const QString& key : keys) {
        const CloudValue& value = fields.value(key);
        json::Ordered tagged = json::Ordered::object();
        if (const auto* text = std::get_if<QString>(&value)) {
            tagged["s"] = sendable(*text);
        } else if (const auto* number = std::get_if<double>(&value)) {
            tagged["d"] = *number;
        } else if (const auto* date = std::get_if<Timestamp>(&value)) {
            // A date is sent as its referenceSeconds number, and the "t" tag is what keeps it from
            // decoding as a plain number.
            tagged["t"] = date->referenceSeconds;
        } else {
            json::Ordered list = json::Ordered::array();
            for (const QString& element : std::get<QStringList>(value))
                list.push_back(sendable(element));
            tagged["l"] = list;
        }
        object[json::utf8(key)] = tagged;
    }
    return QByteArray::fromStdString(object.dump());
}

QHash<QString, CloudValue> decodeCloudFields(const QByteArray& text)
{
    const auto malformed = [] { return CloudError(cloudErrorCode::internalError, QStringLiteral("記録の項目を読めませんでした。")); };
    QHash<QString, CloudValue> fields;
    try {
        const json::Value object = json::parse(text);
        if (!object.is_object())
            throw malformed();
        for (const auto& [key, tagged] : object.items()) {
            // Each value must be an object with exactly one member, its tag. For example,
            // {"d":1,"s":"x"} is refused.
            if (!tagged.is_object() || tagged.size() != 1)
                throw malformed();
            const QString name = QString::fromStdString(key);
            const std::string tag = tagged.begin().key();
            const json::Value& value = tagged.begin().value();
            if (tag == "s" && value.is_string()) {
                fields.insert(name, QString::fromStdString(value.get<std::string>()));
            } else if (tag == "d" && value.is_number()) {
                fields.insert(name, value.get<double>());
            } else if (tag == "t" && value.is_number()) {
                fields.insert(name, Timestamp{value.get<double>()});
            } else if (tag == "l" && value.is_array()) {
                QStringList list;
                for (const auto& element : value) {
                    if (!element.is_string())
                        throw malformed();
                    list.append(QString::fromStdString(element.get<std::string>()));
                }
                fields.insert(name, list);
            } else {
                // An unknown tag, or a known tag whose value has the wrong JSON type such as {"s":
                // 3}, refuses the whole text rather than skipping that field.
                throw malformed();
            }
        }
    } catch (const json::DecodeError&) {
        // Parse failures become the same CloudError, so callers handle a single failure type.
        throw malformed();
    }
    return fields;
}

QByteArray encodeChangeToken(const ChangeTokenContent& content)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << tokenVersion;
    // The epoch is written as raw bytes with no length prefix, so decoding finds it by position
    // alone.
    stream.writeRawData(content.zoneEpoch.constData(), int(content.zoneEpoch.size()));
    stream << content.change;
    return bytes;
}

std::optional<ChangeTokenContent> decodeChangeToken(const QByteArray& token)
{
    // A wrong length or an unknown version yields nullopt rather than a throw.
    if (token.size() != 1 + epochSize + 8 || quint8(token.at(0)) != tokenVersion)
        return std::nullopt;
    QDataStream stream(token.mid(1 + epochSize));
    stream.setByteOrder(QDataStream::BigEndian);
    // The epoch is taken as the 16 bytes after the version byte, and the stream reads the
    // remaining 8 as the big-endian change number.
    ChangeTokenContent content{token.mid(1, epochSize), 0};
    stream >> content.change;
    return content;
}

} // namespace karvel
