/*
 * Measures UTF-8 sequences and uses that measure both to check text and to make it printable. The
 * check walks a text by stepping over one sequence length after another; the excerpt uses the same
 * length to choose between copying a character and escaping a byte. A length of 0 means empty or
 * malformed, so a loop must deal with it before advancing or it would stand still.
 */
#include "platform/codec/utf8.h"

namespace mir {

std::size_t utf8SequenceLength(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the allowed range of the second byte
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because as lead bytes they could only spell values below 0x80 in
  // two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

bool isValidUtf8(std::string_view text) noexcept {
  while (!text.empty()) {
    const std::size_t n = utf8SequenceLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string printableExcerpt(std::string_view text, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t at = 0;
  // The limit is tested before a character, not inside it: with maxBytes 80, a three-byte
  // character at offset 79 is still copied whole and the walk ends at 82.
  while (at < text.size() && at < maxBytes) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t n = c < 0x80 ? 1 : utf8SequenceLength(text.substr(at));
    // C0 and C1 controls (U+0080 to U+009F, which some terminals obey too) and stray bytes.
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (c1) {
      for (const unsigned char b : {c, static_cast<unsigned char>(text[at + 1])}) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      at += 2;
    } else if (c < 0x20 || c == 0x7f || n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++at;
    } else if (c == '\\') {
      out += "\\\\";
      ++at;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace mir
