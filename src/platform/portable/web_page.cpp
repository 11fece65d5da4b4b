#include "platform/portable/web_page.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The page's side; absent when the program runs outside the page (node). Double quotes only:
// the bodies are C++ token sequences (and JavaScript, which clang-format would break up).
// clang-format off
EM_JS(void, pagePersist, (), {
  if (Module["mirendalPersist"]) Module["mirendalPersist"]();
});
EM_JS(int, pageOpen, (const char* address), {
  if (typeof window === "undefined") return 0;
  return window.open(UTF8ToString(address), "_blank", "noopener") !== null ? 1 : 0;
});
// clang-format on
#endif

namespace mir {

void persistDataFolder() noexcept {
#if defined(__EMSCRIPTEN__)
  pagePersist();
#endif
}

bool openInPage([[maybe_unused]] const std::string& address) {
#if defined(__EMSCRIPTEN__)
  return pageOpen(address.c_str()) != 0;
#else
  return false;
#endif
}

}  // namespace mir
