/*
 * Builds a health table and returns it only if reading succeeds.
 */
#include "play/health.h"

std::shared_ptr<Health> Health::load(const std::filesystem::path& file, std::string& error) {
  auto table = std::make_shared<Health>();
  return table->read(file, error) ? table : nullptr;
}
