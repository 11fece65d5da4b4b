#pragma once
// UTF-8 checks for text that comes from outside (records, files) before it is kept or written.

#include <cstddef>
#include <string>
#include <string_view>

namespace mir {

/// The length of the well-formed UTF-8 sequence at the front of `text`, or 0 when the front is
/// not one (a stray continuation byte, an overlong form, a surrogate, a code point above
/// U+10FFFF, a cut-off sequence).
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text) noexcept;
/// True when all of `text` is well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;
/// Outside text made fit to quote in a one-line message: control characters and bytes that
/// are not UTF-8 become \xHH escapes (a backslash \\), and past `maxBytes` of the text the
/// rest is left out, "... (N bytes)" saying how long it was.
[[nodiscard]] std::string printableExcerpt(std::string_view text, std::size_t maxBytes = 80);

}  // namespace mir
