/*
 * Builds JSON text in one string, with a stack of open containers deciding which call is allowed
 * next. Scalars and containers alike start in `beginValue`, which checks the position and writes
 * an array's separators, and finish in `endValue`, which marks the document done once the stack is
 * empty. Object separators come from `key` instead. The first misused call sets `failed_`, and
 * from then on nothing more is written.
 */
#include "platform/codec/json_writer.h"

#include <array>
#include <cmath>

#include "platform/codec/utf8.h"
#include "platform/portable/float_chars.h"

namespace mir {

namespace {

// Shared by floats, doubles and 64-bit integers; a failed conversion gives empty text.
template <typename Number>
std::string toChars(Number value) {
  std::array<char, 32> buffer{};  // Longest shortest double: "-2.2250738585072014e-308".
  const auto [end, ec] = mir::toChars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc()) return {};
  return std::string(buffer.data(), end);
}

}  // namespace

std::string formatFloatShortest(float value) {
  return toChars(value);
}

std::string formatFloatShortest(double value) {
  return toChars(value);
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // JSON is UTF-8: a well-formed sequence is copied, any other byte becomes U+FFFD.
      const std::size_t n = utf8SequenceLength(text.substr(i));
      if (n == 0) {
        out += "\\ufffd";
      } else {
        out.append(text.substr(i, n));
        // The loop's own ++i steps over the last byte of the sequence.
        i += n - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

JsonWriter& JsonWriter::beginObject() {
  return open(true);
}
JsonWriter& JsonWriter::endObject() {
  return close(true);
}
JsonWriter& JsonWriter::beginArray() {
  return open(false);
}
JsonWriter& JsonWriter::endArray() {
  return close(false);
}

JsonWriter& JsonWriter::key(std::string_view name) {
  // `afterKey_` is tested too, so a second key before the first one's value counts as misuse.
  if (failed_ || stack_.empty() || !stack_.back().object || afterKey_) {
    failed_ = true;
    return *this;
  }
  Frame& frame = stack_.back();
  if (!frame.empty) out_ += ',';
  frame.empty = false;
  newline(stack_.size());
  appendJsonString(out_, name);
  out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  if (!beginValue()) return *this;
  appendJsonString(out_, text);
  endValue();
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  return writeScalar(flag ? "true" : "false");
}

// Formatted as a float, not widened to double, so 0.1f is written as 0.1 and not with a double's
// extra digits.
JsonWriter& JsonWriter::value(float number) {
  return std::isfinite(number) ? writeScalar(formatFloatShortest(number)) : null();
}

JsonWriter& JsonWriter::value(double number) {
  return std::isfinite(number) ? writeScalar(formatFloatShortest(number)) : null();
}

JsonWriter& JsonWriter::null() {
  return writeScalar("null");
}

JsonWriter& JsonWriter::writeInteger(std::int64_t number) {
  return writeScalar(toChars(number));
}

JsonWriter& JsonWriter::writeInteger(std::uint64_t number) {
  return writeScalar(toChars(number));
}

JsonWriter& JsonWriter::writeScalar(std::string_view text) {
  if (!beginValue()) return *this;
  out_ += text;
  endValue();
  return *this;
}

JsonWriter& JsonWriter::open(bool object) {
  if (!beginValue()) return *this;
  out_ += object ? '{' : '[';
  // Pushed after `beginValue`, so the separator is judged by the parent container, not by the new
  // one.
  stack_.push_back(Frame{object, true});
  return *this;
}

JsonWriter& JsonWriter::close(bool object) {
  // A key still waiting for its value also blocks the close.
  if (failed_ || stack_.empty() || stack_.back().object != object || afterKey_) {
    failed_ = true;
    return *this;
  }
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  // The frame is already popped, so the bracket lines up with the parent's depth; an empty
  // container stays on one line.
  if (!empty) newline(stack_.size());
  out_ += object ? '}' : ']';
  endValue();
  return *this;
}

// Writes what comes before a value (separator, line break) and checks the value is allowed.
bool JsonWriter::beginValue() {
  // A value after the finished top-level one is misuse, so it fails the whole document.
  if (failed_ || done_) {
    failed_ = true;
    return false;
  }
  if (stack_.empty()) return true;
  Frame& frame = stack_.back();
  if (frame.object) {
    if (!afterKey_) {
      failed_ = true;
      return false;
    }
    // `key` has already written the comma and line break, so the value follows directly.
    afterKey_ = false;
    return true;
  }
  if (!frame.empty) out_ += ',';
  frame.empty = false;
  newline(stack_.size());
  return true;
}

// Called after a scalar or a closing bracket, not on opening, so an unclosed container never
// counts as done.
void JsonWriter::endValue() {
  if (stack_.empty()) done_ = true;
}

void JsonWriter::newline(std::size_t depth) {
  if (layout_ != JsonLayout::Pretty) return;
  out_ += '\n';
  // Two spaces per open container: depth 2 indents by four.
  out_.append(2 * depth, ' ');
}

}  // namespace mir
