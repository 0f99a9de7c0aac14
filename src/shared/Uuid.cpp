#include "shared/Uuid.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t tops = 0x8080808080808080;

// The top bit of each byte of `word` (all ASCII) that lies between `low` and `high`: no byte's
// sum reaches the next one.
std::uint64_t bytesWithin(std::uint64_t word, unsigned char low, unsigned char high)
{
    return (word + ones * (0x80u - low)) & ~(word + ones * (0x7Fu - high)) & tops;
}

// Eight hexadecimal digits of either case, the first in the lowest byte, as the four bytes they
// spell, the first in the lowest; nullopt when one is no such digit. A word at a time: a store of
// many records reads two ids per record.
std::optional<std::uint32_t> hexWord(std::uint64_t word)
{
    if ((word & tops) != 0)
        return std::nullopt;
    const std::uint64_t digits = bytesWithin(word, '0', '9');
    const std::uint64_t letters = bytesWithin(word | ones * 0x20, 'a', 'f');
    if ((digits | letters) != tops)
        return std::nullopt;
    // A digit's low four bits are its value; a letter's are nine less.
    const std::uint64_t values = (word & ones * 0x0F) + 9 * ((word >> 6) & ones);
    std::uint64_t pairs = ((values << 4) | (values >> 8)) & 0x00FF00FF00FF00FF;
    pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFF;
    return std::uint32_t(pairs | (pairs >> 16));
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
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    // The 32 digits without their dashes, eight to a word.
    std::array<char, 32> digits;
    std::memcpy(digits.data(), text.data(), 8);
    std::memcpy(digits.data() + 8, text.data() + 9, 4);
    std::memcpy(digits.data() + 12, text.data() + 14, 4);
    std::memcpy(digits.data() + 16, text.data() + 19, 4);
    std::memcpy(digits.data() + 20, text.data() + 24, 12);
    std::array<std::uint32_t, 4> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Assembled byte by byte, which compilers fold into one load on a little-endian machine.
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 8; ++k)
            word |= std::uint64_t(static_cast<unsigned char>(digits[8 * i + k])) << (8 * k);
        const auto value = hexWord(word);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
    }
    // Bytes in the order the text gives them, the first in each word's lowest.
    const auto byte = [&fields](std::size_t i) { return static_cast<uchar>(fields[i / 4] >> (8 * (i % 4))); };
    const auto bigEndian = [&byte](std::size_t first, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = first; i < first + count; ++i)
            value = value << 8 | byte(i);
        return value;
    };
    return QUuid(bigEndian(0, 4), ushort(bigEndian(4, 2)), ushort(bigEndian(6, 2)), byte(8), byte(9), byte(10), byte(11),
                 byte(12), byte(13), byte(14), byte(15));
}

QUuid makeUuid()
{
    return QUuid::createUuid();
}

} // namespace karvel
