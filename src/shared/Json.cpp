/*
 * Wraps nlohmann::json for the stores. encode writes compact text with every slash escaped, and
 * parse turns the library's exceptions into DecodeError. The accessors each read one key of an
 * object, check its type and throw DecodeError naming that key when it is wrong. requireNumber
 * builds on optionalNumber and requireUuid on uuidFrom, so the type checks live in the optional
 * and element forms.
 */
#include "shared/Json.h"

#include "shared/Uuid.h"

#include <algorithm>
#include <cmath>

namespace karvel::json {

QByteArray encode(const Ordered& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    const auto slashes = std::count(text.begin(), text.end(), '/');
    // Sized exactly, one extra byte per slash: a dumped text of 5 bytes holding one '/' needs 6,
    // so the copy never reallocates.
    QByteArray out(qsizetype(text.size()) + qsizetype(slashes), Qt::Uninitialized);
    char* next = out.data();
    // Outside strings JSON has no '/', so escaping every slash is exact.
    for (const char c : text) {
        if (c == '/')
            *next++ = '\\';
        *next++ = c;
    }
    return out;
}

Value parse(const QByteArray& bytes)
{
    try {
        return Value::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& e) {
        throw DecodeError(e.what());
    }
}

Ordered number(double value)
{
    // Integral values below 2^53 in magnitude convert to int64 without loss, so 3.0 is written as
    // 3, while 3.5, NaN or 1e20 stay doubles.
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < exactIntegerLimit)
        return Ordered(std::int64_t(value));
    return Ordered(value);
}

namespace {

const Value* find(const Value& object, const char* key)
{
    // Every accessor goes through here, so each of them rejects a value that is not an object
    // before looking at the key.
    if (!object.is_object())
        throw DecodeError("expected an object");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void fail(const char* key, const char* what)
{
    throw DecodeError(std::string(key) + ": " + what);
}

} // namespace

QString requireString(const Value& object, const char* key)
{
    const Value* v = find(object, key);
    if (!v || !v->is_string())
        fail(key, "string required");
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<QString> optionalString(const Value& object, const char* key)
{
    const Value* v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        fail(key, "string expected");
    return QString::fromStdString(v->get_ref<const std::string&>());
}

double requireNumber(const Value& object, const char* key)
{
    const auto value = optionalNumber(object, key);
    if (!value)
        fail(key, "number required");
    return *value;
}

std::optional<double> optionalNumber(const Value& object, const char* key)
{
    const Value* v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number())
        fail(key, "number expected");
    // get<double> also converts numbers the library stored as integers, so 7 and 7.0 both read as
    // 7.0.
    return v->get<double>();
}

QUuid uuidFrom(const Value& element)
{
    if (!element.is_string())
        throw DecodeError("UUID string expected");
    const auto id = parseUuid(QString::fromStdString(element.get_ref<const std::string&>()));
    if (!id)
        throw DecodeError("malformed UUID");
    return *id;
}

QUuid requireUuid(const Value& object, const char* key)
{
    const Value* v = find(object, key);
    // Only presence is checked here; uuidFrom rejects a value that is not a string or does not
    // parse as a UUID.
    if (!v)
        fail(key, "UUID required");
    return uuidFrom(*v);
}

const Value& requireArray(const Value& object, const char* key)
{
    const Value* v = find(object, key);
    if (!v || !v->is_array())
        fail(key, "array required");
    return *v;
}

} // namespace karvel::json
