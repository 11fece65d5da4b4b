#pragma once
// Every number written in the game's stored files: the content's JSON (layout records,
// settings, tables) and the replays kept with the tests, as the texts they are written in.
// Header-only, so the browser build's float check reads the same numbers without the suite.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace mir::test {

/// The number tokens of `text`: an optional '-', digits with an optional fraction and
/// exponent, not part of a word (keys and names are left out).
inline void collectNumbers(const std::string& text, std::set<std::string>& out) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto word = [&](char c) {
    return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const bool starts =
        (digit(text[i]) || (text[i] == '-' && i + 1 < text.size() && digit(text[i + 1]))) &&
        (i == 0 || !word(text[i - 1]));
    if (!starts) {
      ++i;
      continue;
    }
    std::size_t j = i + (text[i] == '-' ? 1 : 0);
    while (j < text.size() && digit(text[j])) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && digit(text[j])) ++j;
    }
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (k < text.size() && digit(text[k])) {
        while (k < text.size() && digit(text[k])) ++k;
        j = k;
      }
    }
    out.insert(text.substr(i, j - i));
    i = j;
  }
}

/// The numbers of every .json and .replay file under the given folders, sorted as texts.
inline std::vector<std::string> storedNumbers(const std::vector<std::filesystem::path>& folders) {
  std::set<std::string> numbers;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".json" && ext != ".replay")) continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      collectNumbers(text, numbers);
    }
  }
  return {numbers.begin(), numbers.end()};
}

}  // namespace mir::test
