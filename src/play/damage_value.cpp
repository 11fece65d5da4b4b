/*
 * Builds a damage table and hands it out only if reading succeeds.
 */
#include "play/damage_value.h"

std::shared_ptr<DamageValue> DamageValue::load(const std::filesystem::path& file,
                                               std::string& error) {
  auto table = std::make_shared<DamageValue>();
  return table->read(file, error) ? table : nullptr;
}
