#include "shared/Uuid.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t tops = 0x8080808080808080;

// The top bit of each byte of `word` (all ASCII) that lies between `low` and `high`: no byte's
// sum reaches the next one.
std::uint64_t bytesWithin(std::uint64_t word, unsigned char low, unsigned char high)
{
    return (word + ones * (0x80u - low)) & ~(word + ones * (0x7Fu - high)) & tops;
}

// `size` bytes as a number whose lowest byte is the first.
template <std::size_t size>
std::uint64_t littleEndian(const char* bytes)
{
    std::conditional_t<size == 8, std::uint64_t, std::uint32_t> value;
    std::memcpy(&value, bytes, size);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (std::size_t i = 0; i < size; ++i)
            swapped |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        return swapped;
    }
    return value;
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
    const std::array<std::uint64_t, 4> words{littleEndian<8>(text.data()),
                                             littleEndian<4>(text.data() + 9) | littleEndian<4>(text.data() + 14) << 32,
                                             littleEndian<4>(text.data() + 19) | littleEndian<4>(text.data() + 24) << 32,
                                             littleEndian<8>(text.data() + 28)};
    std::array<std::uint32_t, 4> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto value = hexWord(words[i]);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
    }
    // Each field's bytes come first in its word's lowest byte: turned round into numbers.
    const auto swapped = [](std::uint32_t value) {
        return (value & 0xFF) << 24 | (value >> 8 & 0xFF) << 16 | (value >> 16 & 0xFF) << 8 | value >> 24;
    };
    const auto swappedHalf = [](std::uint32_t value) { return ushort((value & 0xFF) << 8 | (value >> 8 & 0xFF)); };
    const auto byte = [&fields](std::size_t word, int i) { return static_cast<uchar>(fields[word] >> (8 * i)); };
    return QUuid(swapped(fields[0]), swappedHalf(fields[1]), swappedHalf(fields[1] >> 16), byte(2, 0), byte(2, 1), byte(2, 2),
                 byte(2, 3), byte(3, 0), byte(3, 1), byte(3, 2), byte(3, 3));
}

QUuid makeUuid()
{
    return QUuid::createUuid();
}

} // namespace karvel
