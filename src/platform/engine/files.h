#pragma once
// Files and the operating system: the persistent data folder, authored content, addresses.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mir {

/// The default persistent data folder: $XDG_DATA_HOME/mirendal, else ~/.local/share/mirendal.
[[nodiscard]] std::filesystem::path defaultDataFolder();
/// The folder of authored data (layout records, tables, settings): $MIRENDAL_CONTENT_DIR when
/// set; else, for an installed program, share/mirendal beside the folder of the program
/// (/proc/self/exe) when it holds the layout records; else the data/ folder of the source tree
/// the program was built from.
[[nodiscard]] std::filesystem::path contentFolder();
/// Hands an address to the system's opener (xdg-open) without a shell; false when it could not
/// be started. Only http(s) and mailto addresses are passed on.
bool openAddress(const std::string& address);
/// The local date and time as text, "YYYY-MM-DD HH:MM:SS".
[[nodiscard]] std::string localDateTimeText();
/// Most bytes read of an authored settings or data file (the largest is a few kilobytes).
inline constexpr std::size_t kAuthoredFileMaxBytes = 1024u * 1024u;
/// Most bytes `readFile` reads when the caller names no limit (test fixtures, tools).
inline constexpr std::size_t kDefaultReadLimit = 64u * 1024u * 1024u;
/// Reads a whole regular file of at most `maxBytes` bytes into `out`. False when it cannot: a
/// missing or unreadable path, anything that is not a regular file (a folder, a device, a
/// pipe) and a file longer than `maxBytes`; `error` then says which, without the path
/// ("is a folder, not a file", "is longer than 4096 bytes", "cannot be read: ...").
bool readFile(const std::filesystem::path& path, std::string& out, std::size_t maxBytes,
              std::string& error);
/// True when `path` may take a file the program writes (a picture, a replay, a record): a
/// regular file (through its links) or a new name in an existing folder. Anything else, a
/// folder, a device, a pipe, is refused with `error` saying which ("is not a regular file"),
/// so nothing is written over it and nothing blocks on it.
bool checkOutputFile(const std::filesystem::path& path, std::string& error);
/// How `writeOutputFile` sets the mode of the file it writes.
enum class FileAccess {
  Kept,       ///< the mode of the file it replaces; a new file 0644
  OwnerOnly,  ///< 0600 (a file of the data folder)
};
/// Writes `bytes` as the whole of `path` (checked with `checkOutputFile` first): into a new
/// file beside it, every write, the flush to the device and the close checked, then renamed
/// over it, so a failure (a full disk) leaves what was there and is reported in `error`
/// ("cannot write FILE: No space left on device"). A link keeps pointing at the new content.
bool writeOutputFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                     FileAccess access = FileAccess::Kept);

/// The data folder holds one player's save, account token, queued events and log: nobody else
/// on the machine reads them. The folders the game makes for it are owner-only (0700, the
/// desktop's convention for a user's data) and so are the files it writes there (0600).
inline constexpr unsigned kOwnerOnlyFolderMode = 0700;
inline constexpr unsigned kOwnerOnlyFileMode = 0600;
/// Makes `folder` and each missing folder above it owner-only; a folder that is already there
/// keeps its mode. False, with `ec`, when one cannot be made.
bool makeOwnerOnlyFolders(const std::filesystem::path& folder, std::error_code& ec);
/// Opens `file` for writing as an owner-only file: `append` adds to its end, else it starts
/// empty. A new file is made 0600, and a file of this user that others could reach loses
/// their access (an older 0644 becomes 0600). The open never blocks (a pipe without a reader
/// fails with ENXIO). Null, with errno set, when it cannot be opened.
[[nodiscard]] std::FILE* openOwnerOnlyFile(const std::filesystem::path& file, bool append);
/// `readFile` with `kDefaultReadLimit` and no reason.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace mir
