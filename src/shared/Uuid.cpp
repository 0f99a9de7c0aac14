#include "shared/Uuid.h"

#include <array>
#include <cstdint>

namespace {

// The value of each character as a hexadecimal digit, -1 for what is none: a store of many
// records reads two ids per record.
constexpr std::array<signed char, 256> hexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

int hexValue(char c)
{
    return hexValues[static_cast<unsigned char>(c)];
}

} // namespace

namespace karvel {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // Any character outside Latin-1 becomes '?', which is no hexadecimal digit.
    return text.size() == 36 ? parseUuid(std::string_view(text.toLatin1())) : std::nullopt;
}

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    // Read straight into the sixteen bytes: a library file holds one id per track.
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    // Where each byte's two digits start.
    static constexpr std::array<unsigned char, 16> starts{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    std::array<unsigned char, 16> bytes{};
    int invalid = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(text[starts[i]]);
        const int low = hexValue(text[starts[i] + 1u]);
        invalid |= high | low;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (invalid < 0)
        return std::nullopt;
    // The fields of RFC 4122's byte order, built in place rather than through a call into Qt.
    const auto field = [&bytes](std::size_t first, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = first; i < first + count; ++i)
            value = value << 8 | bytes[i];
        return value;
    };
    return QUuid(field(0, 4), ushort(field(4, 2)), ushort(field(6, 2)), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                 bytes[13], bytes[14], bytes[15]);
}

QUuid makeUuid()
{
    return QUuid::createUuid();
}

} // namespace karvel
