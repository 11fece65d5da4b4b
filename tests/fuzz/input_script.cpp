// The headless input-script reader (`mirendal play --inputs FILE`): whatever it accepts comes
// out in time order with times of zero or more and a known action.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/play_session.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<content::InputAction> actions;
  std::string error;
  if (!content::parseInputScript(text, actions, error)) {
    FUZZ_CHECK(!error.empty(), "a rejected script says why");
    return 0;
  }
  for (std::size_t i = 0; i < actions.size(); ++i) {
    FUZZ_CHECK(std::isfinite(actions[i].time) && actions[i].time >= 0.0, "times are 0 s or more");
    FUZZ_CHECK(i == 0 || actions[i - 1].time <= actions[i].time, "actions come in time order");
    FUZZ_CHECK(!actions[i].control.empty(), "every action names a control");
    (void)content::controlButton(actions[i].control);
  }
  return 0;
}
