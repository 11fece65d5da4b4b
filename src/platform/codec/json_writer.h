#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mir {

/// The shortest decimal text that reads back (with `strtof` or any correct reader) as exactly
/// `value`, as `std::to_chars` produces it: "-4.3", "0.5", "1e-07". Whole values have no
/// fraction ("3", "-18", "16777216"); negative zero is "-0". Not-a-number and infinities come
/// out as "nan", "inf" and "-inf".
[[nodiscard]] std::string formatFloatShortest(float value);

/// The same for a double: the shortest text that reads back (`strtod`) as exactly `value`.
[[nodiscard]] std::string formatFloatShortest(double value);

/// Appends `text` to `out` as a quoted JSON string: quote and backslash are escaped with a
/// backslash, control characters (below 0x20) as \u00xx with lowercase hex digits; every other
/// byte, UTF-8 included, is copied unchanged.
void appendJsonString(std::string& out, std::string_view text);

/// How `JsonWriter` lays out its text.
enum class JsonLayout {
  Compact,  ///< No whitespace at all: {"a":1,"b":[true,null]}
  Pretty,   ///< One member or element per line, 2-space indent, "key": value, no final newline;
            ///< empty containers stay on one line as {} and [].
};

/// Writes one JSON document as a stream of calls, in the order they are made, so object members
/// appear in the order they were written.
///
/// Numbers: integers are written bare; floats and doubles in their shortest round-trip form
/// (see `formatFloatShortest`), so a whole-valued float is written like an integer ("3", "-18")
/// and a reader sees it as one; a reader that wants a float converts it exactly. Non-finite
/// floats have no JSON form and are written as null.
///
/// Misuse (a value in an object without a key, a key in an array, a mismatched end, a second
/// top-level value) is ignored and makes `complete()` false; later calls are ignored too.
class JsonWriter {
 public:
  /// An empty writer with the given layout.
  explicit JsonWriter(JsonLayout layout = JsonLayout::Compact) : layout_(layout) {}

  /// Opens an object (as a value: top level, array element, or after `key`).
  JsonWriter& beginObject();
  /// Closes the innermost object.
  JsonWriter& endObject();
  /// Opens an array.
  JsonWriter& beginArray();
  /// Closes the innermost array.
  JsonWriter& endArray();

  /// Writes a member name inside an object; the next call writes its value.
  JsonWriter& key(std::string_view name);

  /// Writes a string value, escaped as JSON requires.
  JsonWriter& value(std::string_view text);
  /// Writes a string value (keeps string literals from converting to bool); null for nullptr.
  JsonWriter& value(const char* text) { return text ? value(std::string_view(text)) : null(); }
  /// Writes true or false.
  JsonWriter& value(bool flag);
  /// Writes an integer, bare. Plain `char` is excluded so a character is not silently a number.
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) JsonWriter& value(I number) {
    if constexpr (std::is_signed_v<I>) {
      return writeInteger(static_cast<std::int64_t>(number));
    } else {
      return writeInteger(static_cast<std::uint64_t>(number));
    }
  }
  /// Writes a float in its shortest round-trip form (null when not finite).
  JsonWriter& value(float number);
  /// Writes a double in its shortest round-trip form (null when not finite).
  JsonWriter& value(double number);
  /// Writes null.
  JsonWriter& value(std::nullptr_t) { return null(); }
  /// Writes null.
  JsonWriter& null();

  /// Writes `key(name)` then `value(v)`.
  template <typename V>
  JsonWriter& member(std::string_view name, const V& v) {
    return key(name).value(v);
  }

  /// True when exactly one whole top-level value has been written and nothing was misused.
  [[nodiscard]] bool complete() const noexcept { return done_ && !failed_; }

  /// The text written so far.
  [[nodiscard]] const std::string& str() const noexcept { return out_; }

 private:
  struct Frame {
    bool object = false;
    bool empty = true;
  };

  bool beginValue();
  void endValue();
  JsonWriter& open(bool object);
  JsonWriter& close(bool object);
  JsonWriter& writeScalar(std::string_view text);
  JsonWriter& writeInteger(std::int64_t number);
  JsonWriter& writeInteger(std::uint64_t number);
  void newline(std::size_t depth);

  JsonLayout layout_;
  std::string out_;
  std::vector<Frame> stack_;
  bool afterKey_ = false;  ///< A key was written; its value comes next.
  bool done_ = false;      ///< The top-level value is finished.
  bool failed_ = false;    ///< A call was misused; the text is not a valid document.
};

}  // namespace mir
