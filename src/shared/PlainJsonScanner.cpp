/*
 * Holds the slower parts of the plain-form lexer and a SAX driver built on it. PlainJsonLexer
 * reads tokens by moving m_next toward m_end; a string comes back as a view into the input when it
 * holds no escape, or as decoded text in a caller's buffer otherwise. A number takes one of three
 * paths: integer accumulation, Clinger's fast path through exact powers of ten, or
 * std::from_chars. Scanner walks the value grammar recursively and passes each token to a nlohmann
 * SAX handler. It stops with false the moment the lexer or the handler refuses, so the caller can
 * read the text again with sax_parse.
 */
#include "shared/PlainJsonScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace karvel::json {

// Continues a string that the inline loop in string stopped in, with `start` just past the opening
// quote. The text stays a view of the input until the first escape; then everything so far is
// copied into `buffer`, and every later run is appended there too.
bool PlainJsonLexer::restOfString(const char* start, std::string_view& text, std::string& buffer)
{
    bool copied = false;
    for (;;) {
        // Each pass takes a run of plain bytes and then deals with the one byte that stopped it.
        const char* run = m_next;
        skipPlainBytes();
        if (copied)
            buffer.append(run, std::size_t(m_next - run));
        if (m_next == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_next);
        if (c == '"') {
            text = copied ? std::string_view(buffer) : std::string_view(start, std::size_t(m_next - start));
            ++m_next;
            return true;
        }
        if (c == '\\') {
            if (!copied) {
                buffer.assign(start, std::size_t(m_next - start));
                copied = true;
            }
            if (!escape(buffer))
                return false;
        } else {
            const char* sequence = m_next;
            // Any other byte that stopped the run is either a control character, which is
            // rejected, or the lead of a multibyte sequence, which is checked whole and kept.
            if (c < 0x20 || !utf8Sequence())
                return false;
            if (copied)
                buffer.append(sequence, std::size_t(m_next - sequence));
        }
    }
}

bool PlainJsonLexer::escape(std::string& out)
{
    if (m_end - m_next < 2)
        return false;
    char decoded;
    switch (m_next[1]) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    default: return false;
    }
    out.push_back(decoded);
    m_next += 2;
    return true;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Eight ASCII digits read as one little-endian word, and their value: three multiplications
// rather than eight (the way fast_float and simdjson read long numbers).
bool areEightDigits(std::uint64_t word)
{
    // Each byte must have high nibble 3 both as it is and after adding 6, which holds only for
    // '0'–'9': '9' is 0x39 and 0x39 + 6 = 0x3F still passes, while ':' is 0x3A and 0x40 fails.
    return ((word & 0xF0F0F0F0F0F0F0F0) | (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) == 0x3333333333333333;
}

std::uint64_t eightDigitsValue(std::uint64_t word)
{
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t hundredAndMillion = 100 + (1000000ULL << 32);
    constexpr std::uint64_t oneAndTenThousand = 1 + (10000ULL << 32);
    // Subtracting '0' leaves each byte a digit, first digit lowest; the next line merges
    // neighbours into two-digit values ("12" gives 12), and the masked multiplications join these
    // into four and then eight digits in the top 32 bits.
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8);
    return (((word & mask) * hundredAndMillion) + (((word >> 16) & mask) * oneAndTenThousand)) >> 32;
}

// Powers of ten a double holds exactly.
constexpr std::array<double, 23> exactPowersOfTen = [] {
    std::array<double, 23> powers{};
    double power = 1;
    for (double& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// Where the digits and the power of ten are both exact in a double, one multiplication or division
// rounds the number as a full conversion does (Clinger's fast path); the times and positions the
// stores write are mostly such numbers. nullopt elsewhere.
std::optional<double> exactDecimal(std::uint64_t digits, std::ptrdiff_t digitCount, long scale, bool negative)
{
    // Fifteen digits stay below 2^53, so the digits convert exactly, and 10^22 is the largest
    // exact power: "12.5" gives digits 125, scale -1, and 125 / 10 = 12.5.
    if (digitCount > 15 || scale < -22 || scale > 22)
        return std::nullopt;
    const double value = scale < 0 ? double(digits) / exactPowersOfTen[std::size_t(-scale)] : double(digits) * exactPowersOfTen[std::size_t(scale)];
    return negative ? -value : value;
}

} // namespace

// The grammar of JSON numbers. A whole number of up to 18 digits is exact in 64 bits; anything
// longer, and a fraction the standard conversion cannot give as a finite double, is left to the
// general parser.
bool PlainJsonLexer::number(Number& number)
{
    skipSpace();
    const char* start = m_next;
    const char* at = start;
    const bool negative = at != m_end && *at == '-';
    if (negative)
        ++at;
    if (at == m_end || !isDigit(*at))
        return false;
    // The digits' value as far as 19 of them go; beyond that it is not used.
    std::uint64_t digitsValue = 0;
    // Consumes a run of digits and returns how many it read. digitsValue keeps accumulating across
    // the integer and fraction runs, so "12.5" ends with 125.
    const auto readDigits = [&] {
        const char* first = at;
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t word;
            // The word arithmetic needs the first byte lowest, so big-endian machines use the byte
            // loop alone; memcpy reads the eight bytes unaligned and runs only while eight remain.
            while (m_end - at >= 8 && (std::memcpy(&word, at, sizeof word), areEightDigits(word))) {
                digitsValue = digitsValue * 100000000 + eightDigitsValue(word);
                at += 8;
            }
        }
        for (; at != m_end && isDigit(*at); ++at)
            digitsValue = digitsValue * 10 + std::uint64_t(*at - '0');
        return at - first;
    };
    // A leading zero is one digit on its own: "012" ends after the 0, and the '1' left over makes
    // the enclosing read fail.
    const std::ptrdiff_t integerDigits = *at == '0' ? (++at, 1) : readDigits();
    std::ptrdiff_t fractionDigits = 0;
    bool whole = true;
    if (at != m_end && *at == '.') {
        ++at;
        fractionDigits = readDigits();
        // JSON needs a digit after the point, so "1." is rejected.
        if (fractionDigits == 0)
            return false;
        whole = false;
    }
    long exponent = 0;
    if (at != m_end && (*at == 'e' || *at == 'E')) {
        ++at;
        const bool negativeExponent = at != m_end && *at == '-';
        if (at != m_end && (*at == '+' || *at == '-'))
            ++at;
        const char* exponentStart = at;
        while (at != m_end && isDigit(*at)) {
            // A longer exponent is out of the fast path's reach whatever it says.
            exponent = std::min(exponent * 10 + (*at - '0'), 100000L);
            ++at;
        }
        // An exponent needs at least one digit: "1e" and "1e+" fail.
        if (at == exponentStart)
            return false;
        if (negativeExponent)
            exponent = -exponent;
        whole = false;
    }
    // The lexer moves past the number only once its whole shape has been checked.
    m_next = at;
    number.whole = whole;
    if (whole) {
        // Nineteen digits could exceed the int64 range, so whole numbers stop at 18 digits;
        // 999999999999999999 still fits.
        if (integerDigits > 18)
            return false;
        number.integer = negative ? -std::int64_t(digitsValue) : std::int64_t(digitsValue);
        return true;
    }
    // The fraction folds into the scale: "1.25e3" has digits 125, three of them, and scale 3 - 2 =
    // 1, giving 125 × 10 = 1250.
    if (const std::optional<double> exact = exactDecimal(digitsValue, integerDigits + fractionDigits, exponent - long(fractionDigits), negative)) {
        number.real = *exact;
        return true;
    }
    // Otherwise the standard conversion rounds the text itself. An out-of-range error, a partial
    // read or an infinite result sends the number to the general parser.
    const auto [end, error] = std::from_chars(start, at, number.real);
    return error == std::errc() && end == at && std::isfinite(number.real);
}

bool PlainJsonLexer::literal(bool& value)
{
    skipSpace();
    const auto word = [this](std::string_view text) {
        if (std::size_t(m_end - m_next) < text.size() || std::memcmp(m_next, text.data(), text.size()) != 0)
            return false;
        m_next += text.size();
        return true;
    };
    // The first byte picks the boolean: 't' means true, and false or null leave it false.
    value = m_next != m_end && *m_next == 't';
    // Any other word, such as "nul" or "trux", returns false.
    return word("true") || word("false") || word("null");
}

// Walks a value with the same checks as Scanner but calls no handler; string text is decoded into
// local buffers and dropped. Its depth limit matches the Scanner's, so both give up at the same
// nesting.
bool PlainJsonLexer::skipValue(int depth)
{
    std::string_view text;
    std::string buffer;
    switch (peek()) {
    case '{':
        if (depth >= maximumDepth)
            return false;
        ++m_next;
        if (take('}'))
            return true;
        do {
            if (!string(text, buffer) || !take(':') || !skipValue(depth + 1))
                return false;
        } while (take(','));
        return take('}');
    case '[':
        if (depth >= maximumDepth)
            return false;
        ++m_next;
        if (take(']'))
            return true;
        do {
            if (!skipValue(depth + 1))
                return false;
        } while (take(','));
        return take(']');
    case '"':
        return string(text, buffer);
    case 't':
    case 'f':
    case 'n': {
        bool ignored = false;
        return literal(ignored);
    }
    // Anything else, including a stray '}' or the end of the text, reaches number, which rejects
    // it.
    default: {
        Number ignored;
        return number(ignored);
    }
    }
}

namespace {

using Sax = nlohmann::json_sax<Value>;

// Turns the lexer's tokens into start, key, value and end events on a SAX handler, in document
// order. Container sizes are passed as size_t(-1), the library's value for an unknown size.
class Scanner {
public:
    Scanner(const QByteArray& bytes, Sax& handler)
        : m_lexer(bytes), m_handler(handler)
    {
    }

    // A complete read also needs nothing but space after the value, so "[1] x" returns false.
    bool scanDocument() { return value(0) && m_lexer.atEnd(); }

private:
    bool value(int depth)
    {
        switch (m_lexer.peek()) {
        case '{':
            // Past maximumDepth the scan gives up and leaves deeper nesting to the general parser.
            return depth < PlainJsonLexer::maximumDepth && object(depth);
        case '[':
            return depth < PlainJsonLexer::maximumDepth && array(depth);
        case '"':
            return string(m_text) && m_handler.string(m_text);
        case 't':
        case 'f': {
            bool value = false;
            return m_lexer.literal(value) && m_handler.boolean(value);
        }
        case 'n': {
            bool ignored = false;
            return m_lexer.literal(ignored) && m_handler.null();
        }
        default: {
            PlainJsonLexer::Number number;
            if (!m_lexer.number(number))
                return false;
            static const std::string noText;
            return number.whole ? m_handler.number_integer(number.integer) : m_handler.number_float(number.real, noText);
        }
        }
    }

    // The string's text in `out`, which the handler may have swapped with its own buffer.
    bool string(std::string& out)
    {
        std::string_view text;
        if (!m_lexer.string(text, out))
            return false;
        // When the lexer returned a view of the input rather than of `out`, the text is copied in
        // so the handler receives a std::string it can take.
        if (text.data() != out.data() || text.size() != out.size())
            out.assign(text);
        return true;
    }

    bool object(int depth)
    {
        m_lexer.take('{');
        if (!m_handler.start_object(std::size_t(-1)))
            return false;
        if (m_lexer.take('}'))
            return m_handler.end_object();
        do {
            // Each step must succeed in order: key string, key event, colon, then the value one
            // level deeper.
            if (m_lexer.peek() != '"' || !string(m_key) || !m_handler.key(m_key) || !m_lexer.take(':') || !value(depth + 1))
                return false;
        } while (m_lexer.take(','));
        return m_lexer.take('}') && m_handler.end_object();
    }

    bool array(int depth)
    {
        m_lexer.take('[');
        if (!m_handler.start_array(std::size_t(-1)))
            return false;
        if (m_lexer.take(']'))
            return m_handler.end_array();
        do {
            if (!value(depth + 1))
                return false;
        } while (m_lexer.take(','));
        return m_lexer.take(']') && m_handler.end_array();
    }

    PlainJsonLexer m_lexer;
    Sax& m_handler;
    // One buffer for every string value, which the handler may swap with its own, and one for keys.
    std::string m_text;
    std::string m_key;
};

} // namespace

bool scanPlainJson(const QByteArray& bytes, Sax& handler)
{
    return Scanner(bytes, handler).scanDocument();
}

} // namespace karvel::json
