#include "shared/PlainJsonScanner.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>

namespace karvel::json {

namespace {

using Sax = nlohmann::json_sax<Value>;

constexpr int maximumDepth = 64;

class Scanner {
public:
    Scanner(const QByteArray& bytes, Sax& handler)
        : m_next(bytes.constData()), m_end(bytes.constData() + bytes.size()), m_handler(handler)
    {
    }

    bool scanDocument()
    {
        if (!value(0))
            return false;
        skipSpace();
        return m_next == m_end;
    }

private:
    void skipSpace()
    {
        while (m_next != m_end && (*m_next == ' ' || *m_next == '\n' || *m_next == '\r' || *m_next == '\t'))
            ++m_next;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_next == m_end || *m_next != c)
            return false;
        ++m_next;
        return true;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_next != m_end && *m_next == c;
    }

    bool value(int depth)
    {
        skipSpace();
        if (m_next == m_end)
            return false;
        switch (*m_next) {
        case '{':
            return depth < maximumDepth && object(depth);
        case '[':
            return depth < maximumDepth && array(depth);
        case '"':
            m_text.clear();
            return string(m_text) && m_handler.string(m_text);
        case 't':
            return literal("true") && m_handler.boolean(true);
        case 'f':
            return literal("false") && m_handler.boolean(false);
        case 'n':
            return literal("null") && m_handler.null();
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        ++m_next;
        if (!m_handler.start_object(std::size_t(-1)))
            return false;
        if (take('}'))
            return m_handler.end_object();
        do {
            std::string key;
            if (!peek('"') || !string(key) || !m_handler.key(key) || !take(':') || !value(depth + 1))
                return false;
        } while (take(','));
        return take('}') && m_handler.end_object();
    }

    bool array(int depth)
    {
        ++m_next;
        if (!m_handler.start_array(std::size_t(-1)))
            return false;
        if (take(']'))
            return m_handler.end_array();
        do {
            if (!value(depth + 1))
                return false;
        } while (take(','));
        return take(']') && m_handler.end_array();
    }

    bool literal(const char* word)
    {
        const std::size_t length = std::strlen(word);
        if (std::size_t(m_end - m_next) < length || std::memcmp(m_next, word, length) != 0)
            return false;
        m_next += length;
        return true;
    }

    // Bytes that end a plain run inside a string: the quote, an escape, control characters
    // and the start of a multi-byte sequence, which is checked on its own.
    static bool isPlain(unsigned char c) { return plainBytes()[c]; }

    static const std::array<bool, 256>& plainBytes()
    {
        static const std::array<bool, 256> table = [] {
            std::array<bool, 256> plain{};
            for (int c = 0x20; c < 0x80; ++c)
                plain[std::size_t(c)] = c != '"' && c != '\\';
            return plain;
        }();
        return table;
    }

    bool string(std::string& out)
    {
        ++m_next;
        for (;;) {
            const char* run = m_next;
            while (m_next != m_end && isPlain(static_cast<unsigned char>(*m_next)))
                ++m_next;
            out.append(run, std::size_t(m_next - run));
            if (m_next == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_next);
            if (c == '"') {
                ++m_next;
                return true;
            }
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c < 0x20 || !utf8Sequence(out)) {
                return false;
            }
        }
    }

    bool escape(std::string& out)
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

    // One well-formed UTF-8 sequence (Unicode table 3-7): no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    bool utf8Sequence(std::string& out)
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
        out.append(m_next, std::size_t(length));
        m_next += length;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    const char* digits(const char* at) const
    {
        while (at != m_end && isDigit(*at))
            ++at;
        return at;
    }

    // The grammar of JSON numbers. A whole number of up to 18 digits is exact in 64 bits;
    // anything longer, and a fraction the standard conversion cannot give as a finite
    // double, is left to the general parser.
    bool number()
    {
        const char* start = m_next;
        const char* at = start;
        if (at != m_end && *at == '-')
            ++at;
        if (at == m_end || !isDigit(*at))
            return false;
        const char* integerStart = at;
        at = *at == '0' ? at + 1 : digits(at);
        const std::ptrdiff_t integerDigits = at - integerStart;
        bool whole = true;
        if (at != m_end && *at == '.') {
            const char* fraction = at + 1;
            at = digits(fraction);
            if (at == fraction)
                return false;
            whole = false;
        }
        if (at != m_end && (*at == 'e' || *at == 'E')) {
            const char* exponent = at + 1;
            if (exponent != m_end && (*exponent == '+' || *exponent == '-'))
                ++exponent;
            at = digits(exponent);
            if (at == exponent)
                return false;
            whole = false;
        }
        m_next = at;
        if (whole) {
            if (integerDigits > 18)
                return false;
            std::int64_t integer = 0;
            std::from_chars(start, at, integer);
            return m_handler.number_integer(integer);
        }
        double real = 0;
        const auto [end, error] = std::from_chars(start, at, real);
        if (error != std::errc() || end != at || !std::isfinite(real))
            return false;
        static const std::string noText;
        return m_handler.number_float(real, noText);
    }

    const char* m_next;
    const char* m_end;
    Sax& m_handler;
    // One buffer for every string value, which the handler may swap with its own.
    std::string m_text;
};

} // namespace

bool scanPlainJson(const QByteArray& bytes, Sax& handler)
{
    return Scanner(bytes, handler).scanDocument();
}

} // namespace karvel::json
