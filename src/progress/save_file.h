#pragma once
// Whole-file reads and crash-safe whole-file replacement.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

/// Replaces `file` with `bytes` so that a crash or power loss at any moment leaves either the
/// old content or the new, never a mix: the bytes go to `file` + ".tmp", which is flushed to the
/// device and then renamed over `file`; the folder is synced afterwards so the rename lasts.
/// On failure `error` says which step failed, the temporary file is removed and `file` is
/// unchanged.
bool replaceFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           std::string& error);

/// The temporary file `replaceFileAtomically` writes beside `file`.
[[nodiscard]] std::filesystem::path temporaryFileFor(const std::filesystem::path& file);

/// Reads at most `maxBytes` from the front of `file` into `out`. False (with `error`) when the
/// file cannot be opened or read.
bool readFileFront(const std::filesystem::path& file, std::size_t maxBytes,
                   std::vector<std::uint8_t>& out, std::string& error);
