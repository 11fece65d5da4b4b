#pragma once
// The readers of authored files take a path, so the data and settings targets hand each input
// over through one scratch file in a folder of their own.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

/// A folder made once per run under the temporary folder; removed at exit.
inline const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirendal-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratchFolder(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

/// Writes `size` bytes to `file` (replacing it); aborts when it cannot, since a run that cannot
/// hand over its inputs tests nothing.
inline void writeScratch(const std::filesystem::path& file, const std::uint8_t* data,
                         std::size_t size) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr || (size > 0 && std::fwrite(data, 1, size, out) != size) ||
      std::fclose(out) != 0) {
    std::perror(file.c_str());
    std::abort();
  }
}
