/*
 * Builds the engine's store page once, on first request, from the address in the settings file,
 * and opens it through the system.
 */
#include "flow/store_page.h"

#include <iostream>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "progress/authored_json.h"

StorePage& StorePage::of(mir::Engine& engine) {
  if (StorePage* installed = engine.service<StorePage>()) return *installed;
  return engine.installService(std::make_unique<StorePage>(
      addressSetting(), [](const std::string& address) { return mir::openAddress(address); }));
}

std::string StorePage::addressSetting() {
  std::string error;
  std::optional<std::string> address =
      authored::settingText("store.json", "storePageAddress", error);
  if (!address) {
    std::cerr << "store page: " << error << "; the rating prompt opens nothing\n";
    return {};
  }
  return *address;
}

bool StorePage::open() const {
  // An empty address or an opener that holds no function counts as failure, because calling an
  // empty std::function throws.
  if (address_.empty() || !opener_) return false;
  return opener_(address_);
}
