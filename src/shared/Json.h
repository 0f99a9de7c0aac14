#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace karvel::json {

using Ordered = nlohmann::ordered_json;
using Value = nlohmann::json;

// Thrown while decoding a record whose shape is wrong; callers turn it into "empty store".
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Compact text with every '/' escaped as "\/" and whole-number doubles written without
// a fraction, the form the stored files have always had.
QByteArray encode(const Ordered& value);

// Parses text; throws DecodeError when it is not JSON.
Value parse(const QByteArray& bytes);

// Every element of a JSON array decoded by `decodeElement`; throws DecodeError when the text
// is not an array or an element does not decode.
template <typename T>
QList<T> decodeArray(const QByteArray& bytes, T (*decodeElement)(const Value&))
{
    const Value array = parse(bytes);
    if (!array.is_array())
        throw DecodeError("array expected");
    QList<T> items;
    items.reserve(qsizetype(array.size()));
    for (const auto& element : array)
        items.append(decodeElement(element));
    return items;
}

// A double as the files store it: whole numbers as integers.
Ordered number(double value);

// Strict accessors over one object. A missing key or a wrong type throws DecodeError;
// the optional forms read a missing key or null as absent.
QString requireString(const Value& object, const char* key);
std::optional<QString> optionalString(const Value& object, const char* key);
double requireNumber(const Value& object, const char* key);
std::optional<double> optionalNumber(const Value& object, const char* key);
QUuid requireUuid(const Value& object, const char* key);
QUuid uuidFrom(const Value& element);
const Value& requireArray(const Value& object, const char* key);

inline std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace karvel::json
