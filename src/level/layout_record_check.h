#pragma once
// Checks a layout record against what a record written by generation always satisfies.

#include <string>
#include <vector>

#include "level/levels_data.h"

namespace level {

/// One line per problem of `record`, the record of level `levelNumber`; empty when it is sound:
///  - ground entries: whole-number x, a block height code as y, the first at x = -18; within a
///    platform x rises by exactly 1 at one height, between platforms it jumps by 2 or 3; no
///    platform of a single block (rebuilding would give it no right edge);
///  - every coin, checkpoint and enemy entry stands on the x of a middle block of a platform,
///    with the height code of that block's height in its list, at most one per block;
///  - the length and the three single positions agree with the last block; the two counts
///    equal the list sizes.
[[nodiscard]] std::vector<std::string> checkLayoutRecord(const LevelsData& record, int levelNumber);

}  // namespace level
