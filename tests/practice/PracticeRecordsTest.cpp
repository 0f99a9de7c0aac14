/*
 * Checks that the loop decoder from loopRecordFormat reads files exactly as the general JSON
 * reader does when it parses the whole document through loopFromDocument. Helpers build loop-file
 * bytes, both readers run on them, and they must give the same loops or both refuse; the names are
 * then checked. A second test compares numbers bit for bit, and a third checks decoded values
 * directly.
 */
#include "practice/PracticeRecords.h"
#include "shared/Json.h"
#include "shared/Uuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <variant>

namespace karvel {
namespace {

const char* const firstID = "0f8e6c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
const char* const secondID = "1a2b3c4d-5e6f-4a8b-9c0d-e1f2a3b4c5d6";
// Upper case, so one file can hold ids in both cases.
const char* const thirdID = "2B3C4D5E-6F70-4A8B-9C0D-E1F2A3B4C5D7";
const char* const songID = "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a";

// What the loops file means, read through a whole parsed document: the reading every version has
// agreed with.
SavedLoop loopFromDocument(const json::Value& object)
{
    SavedLoop loop;
    loop.id = json::requireUuid(object, "id");
    loop.trackID = json::requireUuid(object, "trackID");
    loop.name = json::requireString(object, "name");
    loop.start = json::requireNumber(object, "start");
    loop.end = json::requireNumber(object, "end");
    loop.createdAt = {json::requireNumber(object, "createdAt")};
    // A missing modifiedAt falls back to createdAt: a loop with createdAt 3 and no modifiedAt gets
    // 3 for both.
    loop.modifiedAt = {json::optionalNumber(object, "modifiedAt").value_or(loop.createdAt.referenceSeconds)};
    return loop;
}

using Reading = std::variant<QList<SavedLoop>, std::monostate>;

// Turns DecodeError into monostate so a refusal compares equal between readers; any other
// exception still propagates.
Reading readWith(const std::function<QList<SavedLoop>(const QByteArray&)>& decode, const QByteArray& bytes)
{
    try {
        return decode(bytes);
    } catch (const json::DecodeError&) {
        return std::monostate{};
    }
}

// One loop's text with `name` and `rest` spliced in.
QByteArray loop(const char* id, const char* name, const char* rest = R"("start": 1.5, "end": 4, "createdAt": 10, "modifiedAt": 12)")
{
    // `name` is spliced in as raw JSON, so callers supply the quotes. This lets a case put a
    // number, escapes or a second "name" key there.
    return QByteArray(R"({"id": ")") + id + R"(", "trackID": ")" + songID + R"(", "name": )" + name + ", " + rest + "}";
}

QByteArray array(std::initializer_list<QByteArray> records)
{
    QByteArray bytes("[");
    for (const QByteArray& record : records)
        bytes += (bytes.size() > 1 ? "," : "") + record;
    return bytes + "]";
}

struct Case {
    const char* name;
    QByteArray bytes;
    // The loops' names when the file reads, nullopt when it is refused.
    std::optional<QStringList> names;
};

// Files written by this and older versions, or by hand, read as the same records whatever the
// reader: the same loops, or refused alike.
TEST(PracticeRecords, LoopFilesReadAsThroughAWholeDocument)
{
    // A key given twice keeps its last value, while two records with one id both stay. A lone
    // surrogate, an overlong UTF-8 sequence, a raw tab in a string, a number beyond a double and
    // "1." are refused. Integers wider than 64 bits, a byte order mark and hundredfold nesting
    // still read.
    const Case cases[] = {
        {"as the store writes it", array({loop(firstID, R"("ループ 1")", R"("start":10,"end":14.25,"createdAt":787000000.125,"modifiedAt":787000001.5)")}),
         QStringList{QStringLiteral("ループ 1")}},
        {"empty", "[]", QStringList{}},
        {"spaces, tabs and new lines", "\n [ \t\r\n" + loop(firstID, R"("a")") + " \n]\n", QStringList{QStringLiteral("a")}},
        {"every short escape", array({loop(firstID, R"("\" \\ \/ \b \f \n \r \t")")}),
         QStringList{QStringLiteral("\" \\ / \b \f \n \r \t")}},
        {"\\u escapes and a surrogate pair", array({loop(firstID, R"("\u30eb\u30FC\u30d7 \ud83c\udfb8 \u0041\u00e9")")}),
         QStringList{QStringLiteral("ループ 🎸 Aé")}},
        {"a lone surrogate", array({loop(firstID, R"("\ud83c x")")}), std::nullopt},
        {"raw multi-byte UTF-8", array({loop(firstID, "\"\xc3\xa9 \xe3\x83\xab \xf0\x9f\x8e\xb8\"")}), QStringList{QStringLiteral("é ル 🎸")}},
        {"a byte that is not UTF-8", array({loop(firstID, "\"\xc0\xaf\"")}), std::nullopt},
        {"a control character in a string", array({loop(firstID, "\"a\tb\"")}), std::nullopt},
        {"numbers in exponent form", array({loop(firstID, R"("e")", R"("start": 15E-1, "end": 2e1, "createdAt": 1.0e+1, "modifiedAt": -0.0)")}),
         QStringList{QStringLiteral("e")}},
        {"integers longer than 64 bits", array({loop(firstID, R"("big")", R"("start": 12345678901234567890, "end": 123456789012345678901234567890, "createdAt": -9223372036854775809)")}),
         QStringList{QStringLiteral("big")}},
        {"a number beyond a double", array({loop(firstID, R"("huge")", R"("start": 1, "end": 1e400, "createdAt": 1)")}), std::nullopt},
        {"a number without digits after its point", array({loop(firstID, R"("x")", R"("start": 1., "end": 2, "createdAt": 1)")}), std::nullopt},
        {"unknown fields holding anything", array({loop(firstID, R"("u")", R"("extra": {"a": [1, {"b": null, "c": "\u00e9"}], "d": []}, "start": 1, "flag": true, "end": 2, "createdAt": 3, "list": ["\ud83c\udfb8", 1e5, false])")}),
         QStringList{QStringLiteral("u")}},
        {"keys in another order", QByteArray(R"([{"createdAt": 3, "end": 2, "name": "o", "start": 1, "trackID": ")") + songID + R"(", "id": ")" + firstID + R"("}])",
         QStringList{QStringLiteral("o")}},
        {"keys that begin like a field's name", QByteArray(R"([{"idx": "x", "i": 1, "id": ")") + firstID + R"(", "trackIDs": 5, "trackID": ")" + songID + R"(", "nam": 1, "name": "p", "start": 1, "end": 2, "createdAtx": "y", "createdAt": 3}])",
         QStringList{QStringLiteral("p")}},
        {"records whose keys change order", array({loop(firstID, R"("a")"), QByteArray(R"({"name": "b", "trackID": ")") + songID + R"(", "id": ")" + secondID + R"(", "end": 2, "start": 1, "createdAt": 3})", loop(thirdID, R"("c")")}),
         QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a key given twice keeps the last", array({loop(firstID, R"("first", "name": "last")")}), QStringList{QStringLiteral("last")}},
        {"an escaped key", QByteArray(R"([{"\u0069d": ")") + firstID + R"(", "trackID": ")" + songID + R"(", "na\u006de": "k", "start": 1, "end": 2, "createdAt": 3}])",
         QStringList{QStringLiteral("k")}},
        {"no modification time, or null", array({loop(firstID, R"("m")", R"("start": 1, "end": 2, "createdAt": 3)"), loop(secondID, R"("n")", R"("start": 1, "end": 2, "createdAt": 3, "modifiedAt": null)")}),
         QStringList{QStringLiteral("m"), QStringLiteral("n")}},
        {"one id twice", array({loop(firstID, R"("one")"), loop(firstID, R"("two")")}), QStringList{QStringLiteral("one"), QStringLiteral("two")}},
        {"an upper-case id", array({loop("0F8E6C1A-2B3D-4E5F-8A9B-0C1D2E3F4A5B", R"("U")")}), QStringList{QStringLiteral("U")}},
        {"an id in mixed case", array({loop("0f8E6c1A-2b3D-4e5F-8a9B-0c1D2e3F4a5B", R"("M")")}), QStringList{QStringLiteral("M")}},
        {"a name in other scripts", array({loop(firstID, "\"\xe3\x83\xab\xe3\x83\xbc\xe3\x83\x97 caf\xc3\xa9 \xf0\x9f\x8e\xb8\"")}),
         QStringList{QStringLiteral("ループ café 🎸")}},
        {"a byte order mark", "\xef\xbb\xbf" + array({loop(firstID, R"("bom")")}), QStringList{QStringLiteral("bom")}},
        {"a malformed id", array({loop("0f8e6c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5", R"("x")")}), std::nullopt},
        {"a name that is a number", array({loop(firstID, "5")}), std::nullopt},
        {"a required field missing", QByteArray(R"([{"id": ")") + firstID + R"(", "trackID": ")" + songID + R"(", "name": "x", "start": 1, "createdAt": 3}])", std::nullopt},
        {"a start that is a string", array({loop(firstID, R"("x")", R"("start": "1", "end": 2, "createdAt": 3)")}), std::nullopt},
        {"cut short", array({loop(firstID, R"("x")")}).chopped(3), std::nullopt},
        {"a comma too many", "[" + loop(firstID, R"("x")") + ",]", std::nullopt},
        {"something after the array", array({loop(firstID, R"("x")")}) + " []", std::nullopt},
        {"an object, not an array", loop(firstID, R"("x")"), std::nullopt},
        {"an element that is no object", "[" + loop(firstID, R"("x")") + ", 3]", std::nullopt},
        {"a literal misspelt", array({loop(firstID, R"("x")", R"("start": 1, "end": 2, "createdAt": 3, "flag": tru)")}), std::nullopt},
        {"nothing at all", "", std::nullopt},
        {"nested a hundred levels deep", array({loop(firstID, R"("deep")", (R"("start": 1, "end": 2, "createdAt": 3, "x": )" + QByteArray(100, '[') + QByteArray(100, ']')).constData())}),
         QStringList{QStringLiteral("deep")}},
    };
    // The decoder under test, set against the whole-document reading.
    const auto fast = loopRecordFormat().decode;
    const auto whole = [](const QByteArray& bytes) { return json::decodeArray(bytes, loopFromDocument); };
    for (const Case& c : cases) {
        const Reading read = readWith(fast, c.bytes);
        // Equality of Reading compares the alternatives too, so refusals must agree as well as
        // values.
        EXPECT_EQ(read, readWith(whole, c.bytes)) << c.name;
        if (!c.names) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(read)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<QList<SavedLoop>>(read)) << c.name;
        QStringList names;
        for (const SavedLoop& loop : std::get<QList<SavedLoop>>(read))
            names.append(loop.name);
        EXPECT_EQ(names, *c.names) << c.name;
    }
}

// Every number reads as the general parser reads it, to the last bit.
TEST(PracticeRecords, NumbersReadToTheLastBitAsThroughAWholeDocument)
{
    // Long decimals, exponents, the limits of double and subnormals, where rounding in a
    // conversion can go wrong.
    const char* const numbers[] = {
        "0", "-0", "7", "-42", "123456789012345678", "1234567890123456789", "0.1", "0.2", "0.3", "-0.0", "1.375", "10.0",
        "787000000.125", "787001234.5678912", "787001234.56789123", "0.000001", "0.1234567890123456789", "123456789012345.6",
        "999999999999999", "999999999999999.9", "9007199254740993.0", "1e22", "1e23", "1.5e-22", "4.4e-23", "5e-324",
        "2.2250738585072014e-308", "1.7976931348623157e308", "1E+2", "1e-0", "0e5", "1e00000000000000000001",
        "3.141592653589793", "2.718281828459045e0", "100000000000000000000000", "0.30000000000000004",
    };
    const auto fast = loopRecordFormat().decode;
    const auto whole = [](const QByteArray& bytes) { return json::decodeArray(bytes, loopFromDocument); };
    for (const char* number : numbers) {
        const QByteArray bytes = array({loop(firstID, R"("n")", (QByteArray(R"("start": )") + number + R"(, "end": 2, "createdAt": 3)").constData())});
        const Reading read = readWith(fast, bytes);
        ASSERT_TRUE(std::holds_alternative<QList<SavedLoop>>(read)) << number;
        const Reading reference = readWith(whole, bytes);
        ASSERT_TRUE(std::holds_alternative<QList<SavedLoop>>(reference)) << number;
        const double start = std::get<QList<SavedLoop>>(read).first().start;
        const double expected = std::get<QList<SavedLoop>>(reference).first().start;
        // memcmp compares bits, so a −0 read as 0 shows up, which EXPECT_EQ on doubles would let
        // through.
        EXPECT_EQ(std::memcmp(&start, &expected, sizeof start), 0) << number << ": " << start << " against " << expected;
    }
}

TEST(PracticeRecords, NumbersReadAsTheirValues)
{
    const QList<SavedLoop> loops = loopRecordFormat().decode(
        array({loop(firstID, R"("n")", R"("start": 15E-1, "end": 12345678901234567890, "createdAt": 787000000.125, "modifiedAt": -0.0)")}));
    ASSERT_EQ(loops.size(), 1);
    EXPECT_EQ(loops[0].start, 1.5);
    EXPECT_EQ(loops[0].end, 12345678901234567890.0);
    EXPECT_EQ(loops[0].createdAt.referenceSeconds, 787000000.125);
    // −0.0 equals 0.0 here, so only the value is checked; the sign is left to the bitwise test.
    EXPECT_EQ(loops[0].modifiedAt.referenceSeconds, 0.0);
    // uuidText gives upper-case text, whatever case the file used.
    EXPECT_EQ(uuidText(loops[0].id), QString::fromLatin1(firstID).toUpper());
}

} // namespace
} // namespace karvel
