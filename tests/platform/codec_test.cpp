/*
 * Checks the encoders and decoders against exact expected output: JSON text, shortest float text,
 * CRC-32, base64 and the CBOR envelope. Where it can, a test also reads the result back by other
 * means, the nlohmann parser or strtof, so that an encoder is not judged by its own decoder alone.
 * The envelope wraps a payload with a tag, a version and a checksum; its tests start from one
 * valid encoding and change one thing at a time, expecting a refusal with an error text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/codec/base64.h"
#include "platform/codec/cbor_envelope.h"
#include "platform/codec/crc32.h"
#include "platform/codec/json_writer.h"

namespace mir {
namespace {

using namespace std::string_view_literals;

// Copies the whole view, zero bytes included. A plain literal is measured up to its first zero, so
// text with a zero inside needs the sv suffix, as the envelope payload has.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// ---- JSON writer ----

TEST(JsonWriterTest, MembersKeepWrittenOrderAndNest) {
  JsonWriter w;
  w.beginObject()
      .member("zeta", 1)
      .member("alpha", -2)
      .key("list")
      .beginArray()
      .value(true)
      .value(false)
      .null()
      .beginObject()
      .endObject()
      .beginArray()
      .endArray()
      .endArray()
      .key("inner")
      .beginObject()
      .member("name", "Mira")
      .member("hp", 2.5f)
      .endObject()
      .endObject();
  // True only now that the outermost object is closed; the misuse test below covers the ways to
  // miss this.
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(w.str(), R"({"zeta":1,"alpha":-2,"list":[true,false,null,{},[]],)"
                     R"("inner":{"name":"Mira","hp":2.5}})");
}

// The two limits need 64 bits, one signed and one unsigned, and would lose digits on the way
// through a double. The 8-bit value must come out as a number, not as a character.
TEST(JsonWriterTest, IntegersAreBareAcrossTheirWholeRange) {
  JsonWriter w;
  w.beginArray()
      .value(std::numeric_limits<std::int64_t>::min())
      .value(std::numeric_limits<std::uint64_t>::max())
      .value(std::int8_t{-128})
      .value(std::uint16_t{65535})
      .value(0)
      .endArray();
  EXPECT_EQ(w.str(), "[-9223372036854775808,18446744073709551615,-128,65535,0]");
}

TEST(JsonWriterTest, EscapesStringsAsJsonRequires) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak\ttab\r", R"("line\u000abreak\u0009tab\u000d")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"\x1f\x01", R"("\u001f\u0001")"},
      {"a/b \x7f", "\"a/b \x7f\""},  // Neither needs escaping.
      {"Mirendal \xc3\xa9 \xf0\x9f\x98\x80", "\"Mirendal \xc3\xa9 \xf0\x9f\x98\x80\""},  // UTF-8.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    JsonWriter w;
    // The same text is used as key and as value, because both have to be escaped alike.
    w.beginObject().member(c.text, c.text).endObject();
    EXPECT_EQ(w.str(), "{" + c.written + ":" + c.written + "}");
    const auto parsed = nlohmann::json::parse(w.str());
    EXPECT_EQ(parsed.at(c.text), c.text);
  }
}

// Bytes that are not UTF-8 become U+FFFD, so the output is always valid JSON.
TEST(JsonWriterTest, ReplacesBytesThatAreNotUtf8) {
  // Each byte that cannot be part of a valid sequence gives one U+FFFD. A euro sign cut after two
  // of its three bytes gives two, and an encoded surrogate gives three. Text after a valid
  // sequence is untouched.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"a\xff", R"("a\ufffd")"},
      {"\x80\x80", R"("\ufffd\ufffd")"},
      {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
      {"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
      {"above \xf4\x90\x80\x80", R"("above \ufffd\ufffd\ufffd\ufffd")"},
      {"euro \xe2\x82\xac ok", "\"euro \xe2\x82\xac ok\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    JsonWriter w;
    w.value(c.text);
    EXPECT_EQ(w.str(), c.written);
    // With exceptions turned off, the parser returns a discarded value for bad input, so the
    // failure is reported under the trace of its case.
    EXPECT_FALSE(nlohmann::json::parse(w.str(), nullptr, false).is_discarded());
  }
}

TEST(JsonWriterTest, PrettyLayoutIndentsByTwo) {
  // Only containers with content are spread over lines; an empty object or array stays as {} or []
  // next to its key.
  JsonWriter w(JsonLayout::Pretty);
  w.beginObject()
      .member("a", 1)
      .key("b")
      .beginArray()
      .value(1)
      .beginObject()
      .member("c", "d")
      .endObject()
      .endArray()
      .key("e")
      .beginObject()
      .endObject()
      .key("f")
      .beginArray()
      .endArray()
      .endObject();
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": \"d\"\n"
            "    }\n"
            "  ],\n"
            "  \"e\": {},\n"
            "  \"f\": []\n"
            "}");
}

// The writer neither throws nor stops on a wrong call; complete() is the one place where the
// caller learns of it. A wrong call also counts after a finished document: value(1) alone would be
// complete, but with a second value or a stray end it no longer is. The last two rows hold no
// wrong call, just a document that is not finished.
TEST(JsonWriterTest, MisuseIsIgnoredAndLeavesDocumentIncomplete) {
  struct Case {
    const char* name;
    std::function<void(JsonWriter&)> write;
  };
  const Case cases[] = {
      {"value without key", [](JsonWriter& w) { w.beginObject().value(1).endObject(); }},
      {"key in array", [](JsonWriter& w) { w.beginArray().key("k").endArray(); }},
      {"key at top level", [](JsonWriter& w) { w.key("k"); }},
      {"key without value", [](JsonWriter& w) { w.beginObject().key("k").endObject(); }},
      {"mismatched end", [](JsonWriter& w) { w.beginObject().endArray(); }},
      {"end with nothing open", [](JsonWriter& w) { w.value(1).endObject(); }},
      {"second top-level value", [](JsonWriter& w) { w.value(1).value(2); }},
      {"unclosed", [](JsonWriter& w) { w.beginArray().value(1); }},
      {"nothing written", [](JsonWriter&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonWriter w;
    c.write(w);
    EXPECT_FALSE(w.complete());
  }
  // The top level need not be an object or array; one bare value is a whole document.
  JsonWriter scalar;
  scalar.value("alone");
  EXPECT_TRUE(scalar.complete());
  EXPECT_EQ(scalar.str(), R"("alone")");
}

// JSON has no text for NaN or infinity. Writing null keeps the document valid and the later
// elements at their positions.
TEST(JsonWriterTest, NonFiniteNumbersBecomeNull) {
  JsonWriter w;
  w.beginArray()
      .value(std::numeric_limits<float>::quiet_NaN())
      .value(std::numeric_limits<double>::infinity())
      .value(-std::numeric_limits<float>::infinity())
      .endArray();
  EXPECT_EQ(w.str(), "[null,null,null]");
}

// ---- shortest float text ----

TEST(JsonFloatTest, ShortestTextReadsBackToTheSameFloat) {
  struct Case {
    float value;
    const char* text;
  };
  // The texts are the shortest that read back to the same float, not the exact values: one third
  // needs eight digits, and the smallest denormal just one. Whole numbers have no ".0", and
  // negative zero keeps its sign.
  const Case cases[] = {
      {-4.3f, "-4.3"},
      {0.1f, "0.1"},
      {0.5f, "0.5"},
      {2.5f, "2.5"},
      {3.0f, "3"},
      {-18.0f, "-18"},
      {180.0f, "180"},
      {1e-7f, "1e-07"},
      {16777216.0f, "16777216"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {1.0f / 3.0f, "0.33333334"},
      {123456.79f, "123456.79"},
      {1e20f, "1e+20"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = formatFloatShortest(c.value);
    EXPECT_EQ(text, c.text);
    // Compares bits instead of values, since -0 == 0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(c.value));
    JsonWriter w;
    w.value(c.value);
    EXPECT_EQ(w.str(), c.text);
    EXPECT_TRUE(nlohmann::json::parse(w.str()).is_number());
  }
}

// Significant digits in a decimal text such as "-1.25e-07" (3).
int significantDigits(const std::string& text) {
  // The exponent is cut off first so that its digits are not counted. For "-1.25e-07" the mantissa
  // "-1.25" leaves the digits 125.
  const std::string mantissa = text.substr(0, text.find('e'));
  std::string digits;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Zeros at either end only place the decimal point. For "0.025" the digits are 0025, the first
  // other than 0 is at 2 and the last at 3, so the count is 2. A text of zeros alone counts as 1.
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const auto last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// True when `candidate` is shorter than `text` and still reads back as `value`.
bool shorterAlsoReadsBack(const char* candidate, const std::string& text, float value) {
  // Both conditions matter: a text with fewer digits may still be longer because of its exponent,
  // and then it does not disprove that the given one is shortest.
  return std::strlen(candidate) < text.size() && std::strtof(candidate, nullptr) == value;
}

// The loop starts at the smallest denormal and stops before 0x7F800000, the bits of infinity. The
// step is 106895, and one exponent spans 2^23 patterns, so each gets about 78 samples. Negative
// values are checked through -value.
TEST(JsonFloatTest, TextIsShortestAcrossTheFloatRange) {
  // A spread of bit patterns over every exponent: each text reads back exactly, and neither
  // one significant digit fewer (exponent form) nor one fraction digit fewer (fixed form),
  // correctly rounded, gives a shorter text that still does.
  for (std::uint64_t bits = 1; bits < 0x7F800000u; bits += 0x7F800000u / 20011u) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    const std::string text = formatFloatShortest(value);
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    ASSERT_EQ(std::strtof(formatFloatShortest(-value).c_str(), nullptr), -value) << text;
    char shorter[64];
    const int digits = significantDigits(text);
    // The %e form prints one digit before the point, so a precision of digits - 2 gives one
    // significant digit fewer: 3 digits become "%.1e", which prints 2. A single digit would give a
    // negative precision, which printf treats as not given.
    if (digits > 1) {
      std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, static_cast<double>(value));
      ASSERT_FALSE(shorterAlsoReadsBack(shorter, text, value)) << text << " vs " << shorter;
    }
    const auto point = text.find('.');
    if (point != std::string::npos && text.find('e') == std::string::npos) {
      // For "0.25" the size is 4 and the point is at 1, so there are 2 fraction digits and the
      // rival is printed with 1.
      const int fraction = static_cast<int>(text.size() - point - 1);
      std::snprintf(shorter, sizeof shorter, "%.*f", fraction - 1, static_cast<double>(value));
      ASSERT_FALSE(shorterAlsoReadsBack(shorter, text, value)) << text << " vs " << shorter;
    }
  }
}

TEST(JsonFloatTest, DoublesUseTheirOwnShortestText) {
  struct Case {
    double value;
    const char* text;
  };
  // The float -4.3f widened to double is a different number from the double -4.3 and needs its
  // longer text. Rounding doubles to float first would make the two rows equal, and 1e300 would
  // not fit.
  const Case cases[] = {
      {0.1, "0.1"},      {-4.3, "-4.3"},     {static_cast<double>(-4.3f), "-4.300000190734863"},
      {1e300, "1e+300"}, {5e-324, "5e-324"}, {9007199254740992.0, "9007199254740992"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatFloatShortest(c.value), c.text);
    EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
  }
}

// ---- CRC-32 ----

TEST(CrcTest, MatchesKnownVectors) {
  // The usual check input for CRC-32. Empty input must give 0.
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytesOf("")), 0u);
  EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

// ---- base64 ----

TEST(Base64Test, MatchesKnownVectorsAtEveryPadding) {
  // One, two and three bytes cover two, one and no padding signs. The last two rows reach + and /,
  // which fixes the standard alphabet instead of the URL form, and the explicit length keeps the
  // leading zero byte.
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foobar", "Zm9vYmFy"},
               {std::string("\x00\x01\x02\xff", 4), "AAEC/w=="},
               {std::string("\xfb\xff\xbf", 3), "+/+/"}};
  for (const auto& c : cases) EXPECT_EQ(base64Encode(c.bytes), c.text) << c.text;
}

// ---- CBOR envelope ----

class CodecEnvelopeTest : public ::testing::Test {
 protected:
  static constexpr CborEnvelopeFormat kFormat{"mirendal-test", 3};
  // The largest payload the tests accept; it limits the payload alone, not the envelope around it.
  static constexpr std::size_t kCap = 4096;

  // Holds a zero byte and 0xFF, so a codec that treated the payload as C text or UTF-8 would fail.
  // It must stay above encoded, which is built from it.
  std::vector<std::uint8_t> payload = bytesOf("a payload \x00\xff with every kind of byte"sv);
  std::vector<std::uint8_t> encoded = encodeCborEnvelope(kFormat, payload);
};

TEST_F(CodecEnvelopeTest, RoundTripsAndIsPlainCbor) {
  ASSERT_FALSE(encoded.empty());
  EXPECT_EQ(encoded.front(), 0x84);  // Definite-length array of four.
  const auto doc = nlohmann::json::from_cbor(encoded);
  ASSERT_TRUE(doc.is_array());
  EXPECT_EQ(doc.at(0), "mirendal-test");
  EXPECT_EQ(doc.at(1), 3u);
  EXPECT_EQ(doc.at(2), crc32(payload));
  // The cast drops the optional subtype that nlohmann keeps beside the bytes, so that only the
  // bytes are compared.
  EXPECT_EQ(static_cast<const std::vector<std::uint8_t>&>(doc.at(3).get_binary()), payload);

  // Lengths of 36, 0 and 3000 bytes take three sizes of CBOR length field: one extra byte, none
  // and two.
  for (const auto& bytes :
       {payload, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(3000, 0xA5)}) {
    const auto read = decodeCborEnvelope(encodeCborEnvelope(kFormat, bytes), kFormat, kCap);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.payload, bytes);
    EXPECT_TRUE(read.error.empty());
  }
}

// Decoding stops at the end of the first item, so what follows may be another envelope or no CBOR
// at all.
TEST_F(CodecEnvelopeTest, IgnoresBytesAfterTheItem) {
  auto bytes = encoded;
  const auto second = encodeCborEnvelope(kFormat, bytesOf("second"));
  bytes.insert(bytes.end(), second.begin(), second.end());
  bytes.insert(bytes.end(), {0xFF, 0x00, 0x1C});  // Not even valid CBOR.
  const auto read = decodeCborEnvelope(bytes, kFormat, kCap);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(*read.payload, payload);
}

TEST_F(CodecEnvelopeTest, RejectsWrongTagVersionCrcOrSize) {
  // The payload is the last item, so this damages it and leaves the stored checksum as it was.
  const auto flipLastByte = [](std::vector<std::uint8_t> bytes) {
    bytes.back() ^= 0x01;  // The last payload byte.
    return bytes;
  };
  // Builds the envelope with nlohmann so that the checksum item can hold any 64-bit number.
  const auto withCrc = [this](std::uint64_t crc) {
    return nlohmann::json::to_cbor(nlohmann::json::array(
        {std::string(kFormat.tag), kFormat.version, crc, nlohmann::json::binary(payload)}));
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    CborEnvelopeFormat format;
    std::size_t cap;
  };
  // The tag must match in full, so its prefix "mirendal" is refused. The checksum beyond 32 bits
  // has the right lower half: a decoder that cut it to 32 bits would accept it. The last row sets
  // the limit one byte below the payload size.
  const Case cases[] = {
      {"wrong tag", encoded, {"mirendal-other", 3}, kCap},
      {"tag prefix", encoded, {"mirendal", 3}, kCap},
      {"wrong version", encoded, {"mirendal-test", 4}, kCap},
      {"corrupted payload", flipLastByte(encoded), kFormat, kCap},
      {"wrong CRC", withCrc(crc32(payload) ^ 1u), kFormat, kCap},
      {"CRC beyond 32 bits", withCrc(crc32(payload) + (std::uint64_t{1} << 32)), kFormat, kCap},
      {"payload above cap", encoded, kFormat, payload.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = decodeCborEnvelope(c.bytes, c.format, c.cap);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.error.empty());
  }
  EXPECT_TRUE(decodeCborEnvelope(encoded, kFormat, payload.size()).ok());  // Cap is inclusive.
}

// A payload longer than the cap is named as such even when only the front of the file was read.
TEST_F(CodecEnvelopeTest, AnOversizePayloadIsNotReportedAsTruncated) {
  const auto big = encodeCborEnvelope(kFormat, std::vector<std::uint8_t>(kCap + 100, 0x5A));
  // The payload is 4196 bytes but just 4112 bytes of the envelope are given. Its length is known
  // from the item's head, so the limit has to be checked before asking whether the bytes are
  // there.
  const std::span<const std::uint8_t> front(big.data(), kCap + 16);
  const auto read = decodeCborEnvelope(front, kFormat, kCap);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.error, "payload of " + std::to_string(kCap + 100) +
                            " bytes exceeds the limit of " + std::to_string(kCap));
}

// Runs from the empty input to one byte short of the whole, so a cut inside any item or inside a
// length field is covered.
TEST_F(CodecEnvelopeTest, RejectsEveryTruncation) {
  for (std::size_t size = 0; size < encoded.size(); ++size) {
    const std::span<const std::uint8_t> prefix(encoded.data(), size);
    const auto read = decodeCborEnvelope(prefix, kFormat, kCap);
    EXPECT_FALSE(read.ok()) << "prefix of " << size;
    EXPECT_FALSE(read.error.empty());
  }
}

TEST_F(CodecEnvelopeTest, RejectsOtherShapes) {
  using nlohmann::json;
  const json bin = json::binary(payload);
  const std::string tag(kFormat.tag);
  const std::uint32_t crc = crc32(payload);
  // 0x81 opens an array of one item. A decoder that called itself for each level would go 100000
  // calls deep, so this must be refused by the type of the first item.
  std::vector<std::uint8_t> deep(100000, 0x81);  // Arrays nested 100000 deep.
  deep.front() = 0x84;
  // The items stay the same and the CBOR stays valid; only the form of the array changes. The
  // decoder accepts the definite form alone.
  std::vector<std::uint8_t> indefinite = encoded;
  indefinite.front() = 0x9F;   // Indefinite-length array ...
  indefinite.push_back(0xFF);  // ... with its break.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // These are well-formed CBOR except for the deep row, whose arrays are never filled. Most hold
  // the right values in a wrong arrangement, so the count, order and type of the items have to be
  // checked. The subtype 7 in the last row makes nlohmann write a CBOR tag before the payload
  // bytes.
  const Case cases[] = {
      {"text", json::to_cbor(json("mirendal-test"))},
      {"map", json::to_cbor(json{{"tag", tag}, {"payload", bin}})},
      {"three items", json::to_cbor(json::array({tag, 3, crc}))},
      {"five items", json::to_cbor(json::array({tag, 3, crc, bin, 0}))},
      {"items out of order", json::to_cbor(json::array({3, tag, crc, bin}))},
      {"negative version", json::to_cbor(json::array({tag, -3, crc, bin}))},
      {"payload as text", json::to_cbor(json::array({tag, 3, crc, "text"}))},
      {"nested array", json::to_cbor(json::array({tag, 3, crc, json::array({bin})}))},
      {"deep nesting", deep},
      {"indefinite length", indefinite},
      {"tagged payload", json::to_cbor(json::array({tag, 3, crc, json::binary(payload, 7)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = decodeCborEnvelope(c.bytes, kFormat, kCap);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.error.empty());
  }
}

}  // namespace
}  // namespace mir
