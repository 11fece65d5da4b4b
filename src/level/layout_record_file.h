#pragma once
// The text form of layout records: one JSON document per level, data/levels/level_NN.json.
//
// Members, in this order: "levelNumber" and "seed" (the random seed generation started from),
// then the record's fields in declared order. Positions are {"x": .., "y": ..}, one list entry
// per line; floats are written in the shortest form that reads back to the same 32-bit value
// ("-4.3"), and read back exactly.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "level/levels_data.h"

namespace level {

// Bounds on what a stored record may hold, checked when it is read. Generation gives levels of
// up to about 650 columns (x from -18 to about 630) with a few hundred entries per list, and
// writes records for level numbers up to 1,000,000; the bounds leave ample room above that
// while keeping every product and loop of rebuilding small (a record at the bounds builds in
// well under a second).

/// Longest record file read, in bytes (the longest generated record is about 26 KB).
inline constexpr std::size_t kLayoutRecordMaxBytes = 1024 * 1024;
/// Deepest nesting of arrays and objects read (a record nests three deep).
inline constexpr std::size_t kLayoutRecordMaxDepth = 8;
/// Most entries of one position list, and the largest `noOfCoins` and `noOfEnemies`.
inline constexpr std::size_t kLayoutRecordMaxEntries = 4096;
/// Largest magnitude of a coordinate and of `TotalDistance`, in world units.
inline constexpr std::int64_t kLayoutRecordMaxCoordinate = 10000;
/// Largest `levelNumber` (the level tools' bound); the smallest is 1.
inline constexpr std::int64_t kLayoutRecordMaxLevel = 1000000;

/// A record as it is stored: the level it belongs to, the seed it was generated from, its data.
struct LayoutFile {
  int levelNumber = 0;
  std::uint64_t seed = 0;
  std::shared_ptr<LevelsData> record = std::make_shared<LevelsData>();
};

/// The stored text of `record` (ends with a newline).
[[nodiscard]] std::string formatLayoutRecord(const LevelsData& record, int levelNumber,
                                             std::uint64_t seed);
/// Reads a stored record. On failure returns false and says why in `error` (with the line of a
/// syntax error): malformed JSON, a missing, unknown or repeated member, a value of the wrong
/// type or outside the bounds above.
bool parseLayoutRecord(std::string_view text, LayoutFile& out, std::string& error);
/// Reads a stored record file; `error` starts with the file name.
bool readLayoutRecordFile(const std::filesystem::path& path, LayoutFile& out, std::string& error);
/// Writes `text` as the whole of `path` (see mir::writeOutputFile); false, with `error`, when
/// it is not a regular file or a new name, or cannot be written.
bool writeTextFile(const std::filesystem::path& path, std::string_view text, std::string& error);

/// The folder of the game's records: the content folder's "levels".
[[nodiscard]] std::filesystem::path layoutFolder();
/// The file of level `levelNumber` in `folder`: "level_07.json".
[[nodiscard]] std::filesystem::path layoutRecordPath(const std::filesystem::path& folder,
                                                     int levelNumber);

}  // namespace level
