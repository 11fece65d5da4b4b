// The readers of the player's options (settings.json) and controls (controls.json) in the data
// folder: what they accept is in range and reads back the same from what it writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/backend/bindings.h"
#include "platform/backend/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  mir::PlayerSettings options;
  if (mir::PlayerSettings::fromJson(text, options, why)) {
    FUZZ_CHECK(options.musicVolume >= 0 && options.musicVolume <= mir::kVolumeMax, "a volume");
    FUZZ_CHECK(options.effectsVolume >= 0 && options.effectsVolume <= mir::kVolumeMax, "a volume");
    FUZZ_CHECK(options.touchSize >= mir::kTouchSizeMin && options.touchSize <= mir::kTouchSizeMax,
               "a touch size");
    FUZZ_CHECK(options.touchOpacity >= mir::kTouchOpacityMin &&
                   options.touchOpacity <= mir::kTouchOpacityMax,
               "a touch opacity");
    mir::PlayerSettings again;
    FUZZ_CHECK(mir::PlayerSettings::fromJson(options.toJson(), again, why) && again == options,
               "the options read back");
  } else {
    FUZZ_CHECK(!why.empty(), "rejected options say why");
  }
  why.clear();
  mir::Bindings controls;
  if (mir::Bindings::fromJson(text, controls, why)) {
    mir::Bindings again;
    FUZZ_CHECK(mir::Bindings::fromJson(controls.toJson(), again, why), "the controls read back");
    // Empty slots are not written: what reads back is the same keys, in the same order.
    for (std::size_t a = 0; a < mir::kActionCount; ++a) {
      FUZZ_CHECK(again.pads[a] == controls.pads[a], "the same buttons");
      std::size_t s = 0;
      for (const std::string& key : controls.keys[a])
        if (!key.empty()) FUZZ_CHECK(again.keys[a][s++] == key, "the same keys");
    }
  } else {
    FUZZ_CHECK(!why.empty(), "rejected controls say why");
  }
  return 0;
}
