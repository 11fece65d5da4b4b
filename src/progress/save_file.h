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
/// unchanged. A symbolic link is followed, so its target is replaced and the link stays; a
/// path that is something other than a regular file (a folder, a device) is refused.
/// `durable` false skips the two flushes to the device: the replacement stays atomic for the
/// process, but a power loss may keep the old content (for throwaway folders only).
bool replaceFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                           std::string& error, bool durable = true);

/// The temporary file `replaceFileAtomically` writes beside `file`.
[[nodiscard]] std::filesystem::path temporaryFileFor(const std::filesystem::path& file);

/// Reads at most `maxBytes` from the front of `file` into `out`. False (with `error`) when the
/// file cannot be opened or read, or is not a regular file (a folder, a device, a pipe).
bool readFileFront(const std::filesystem::path& file, std::size_t maxBytes,
                   std::vector<std::uint8_t>& out, std::string& error);

/// The file a write to `file` replaces: `file` itself, or the target at the end of its
/// symbolic links (relative links count from the link's folder). False, with `error`, for a
/// loop of links.
bool resolveWriteTarget(const std::filesystem::path& file, std::filesystem::path& target,
                        std::string& error);

/// How many moved-aside copies of a damaged or unreadable file are kept.
inline constexpr int kKeptBadFiles = 5;
/// Moves `file` aside as a damaged copy: to `file`.bad while that is free, then `file`.bad.2
/// up to `file`.bad.5. When all five are taken the oldest (.bad) goes and the others shift
/// down one name, so the five most recent are kept, the newest in .bad.5. True with `aside`
/// the name the file now has; false with `error` when it could not be moved (a copy's name is
/// taken by something other than a file, the folder refuses), and then `file` is where it was.
bool moveAsideAsBad(const std::filesystem::path& file, std::filesystem::path& aside,
                    std::string& error);
