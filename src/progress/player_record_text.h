#pragma once
// The player record as text, for the save tools and for test messages.

#include <string>

#include "platform/codec/json_writer.h"
#include "progress/player_data.h"

/// The record as one JSON object: fields in declared order, rows as objects, the body parts as
/// an object in insertion order, absent values as null, floats in their shortest exact form.
[[nodiscard]] std::string playerRecordJson(const PlayerData& record,
                                           mir::JsonLayout layout = mir::JsonLayout::Pretty);

/// The record as readable lines, "field: value" in declared order; rows and body parts one per
/// line beneath their list.
[[nodiscard]] std::string playerRecordText(const PlayerData& record);
