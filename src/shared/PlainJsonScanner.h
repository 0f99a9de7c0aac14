#pragma once

#include "shared/Json.h"

#include <QByteArray>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace karvel::json {

// The tokens of JSON in the plain form the stores write: no \u escapes, no integers longer than
// 18 digits, no number a double cannot hold. Each reading returns false on anything outside that
// form, or on text that may not be JSON, having decided nothing: the caller then reads the text
// again with Value::sax_parse, whose verdict counts. Reads forward from the first byte.
class PlainJsonLexer {
public:
    explicit PlainJsonLexer(const QByteArray& bytes) : m_next(bytes.constData()), m_end(bytes.constData() + bytes.size()) {}

    void skipSpace()
    {
        while (m_next != m_end && (*m_next == ' ' || *m_next == '\n' || *m_next == '\r' || *m_next == '\t'))
            ++m_next;
    }
    // The next byte after any space, or 0 at the end.
    char peek()
    {
        skipSpace();
        return m_next != m_end ? *m_next : '\0';
    }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_next;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return m_next == m_end;
    }

    // The string whose opening quote is next: a view of the bytes themselves when it holds no
    // escape, otherwise of `buffer`, which then holds its decoded text.
    bool string(std::string_view& text, std::string& buffer)
    {
        if (!take('"'))
            return false;
        const char* start = m_next;
        skipPlainBytes();
        if (m_next != m_end && *m_next == '"') {
            text = std::string_view(start, std::size_t(m_next - start));
            ++m_next;
            return true;
        }
        return restOfString(start, text, buffer);
    }

    // Whether the next string is `name`, which holds only plain bytes, read past it when it is:
    // the keys of records, compared in place.
    bool takeName(std::string_view name)
    {
        skipSpace();
        const std::size_t size = name.size();
        if (std::size_t(m_end - m_next) < size + 2 || m_next[0] != '"' || m_next[size + 1] != '"')
            return false;
        // A few bytes: compared in place rather than through a call to memcmp.
        for (std::size_t i = 0; i < size; ++i) {
            if (m_next[i + 1] != name[i])
                return false;
        }
        m_next += size + 2;
        return true;
    }

    struct Number {
        bool whole = false;
        std::int64_t integer = 0;
        double real = 0;
    };
    bool number(Number& number);
    // true, false or null, as the next byte says; the value of a boolean in `value`.
    bool literal(bool& value);
    // A whole value of any kind, read and checked and left aside; `depth` is the nesting it sits at.
    bool skipValue(int depth);

    // Deeper values are left to the general parser.
    static constexpr int maximumDepth = 64;

private:
    // Bytes that need no second look inside a string: printable ASCII but the quote and the escape
    // (a UTF-8 sequence is checked whole).
    static constexpr std::array<bool, 256> plainBytes = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x80; ++c)
            plain[std::size_t(c)] = c != '"' && c != '\\';
        return plain;
    }();
    static bool isPlain(unsigned char c) { return plainBytes[c]; }

    // Moves to the first byte inside a string that is not plain, eight bytes at a time where it can.
    void skipPlainBytes()
    {
        if constexpr (std::endian::native == std::endian::little) {
            while (m_end - m_next >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_next, sizeof word);
                if (const std::uint64_t found = notPlain(word)) {
                    m_next += std::countr_zero(found) / 8;
                    return;
                }
                m_next += 8;
            }
        }
        while (m_next != m_end && isPlain(static_cast<unsigned char>(*m_next)))
            ++m_next;
    }
    // The top bit of each byte of `word` that is a control character, a quote, an escape or not
    // ASCII. Past the first such byte others may be marked wrongly (a borrow runs upwards), so
    // only the lowest mark counts.
    static std::uint64_t notPlain(std::uint64_t word)
    {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t tops = 0x8080808080808080;
        const auto zeroBytes = [](std::uint64_t value) { return (value - ones) & ~value & tops; };
        const std::uint64_t control = (word - ones * 0x20) & ~word & tops;
        return control | zeroBytes(word ^ (ones * '"')) | zeroBytes(word ^ (ones * '\\')) | (word & tops);
    }

    bool restOfString(const char* start, std::string_view& text, std::string& buffer);
    bool escape(std::string& out);
    // One well-formed UTF-8 sequence (Unicode table 3-7): no overlong forms, no surrogates,
    // nothing above U+10FFFF. Inline: the text of Japanese names is mostly such sequences.
    bool utf8Sequence()
    {
        const auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(m_next[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_next < length || byte(1) < low || byte(1) > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return false;
        }
        m_next += length;
        return true;
    }

    const char* m_next;
    const char* m_end;
};

// A fast first reading of JSON in the plain form the stores write. It hands the same events to
// `handler` as Value::sax_parse would, in the same order, and returns true when it read the
// whole text. On anything outside that form, or text that may not be JSON, it returns false
// having decided nothing, and the caller reads the text again with Value::sax_parse, whose
// verdict counts. An exception thrown by the handler passes through.
bool scanPlainJson(const QByteArray& bytes, nlohmann::json_sax<Value>& handler);

} // namespace karvel::json
