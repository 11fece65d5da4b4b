/*
 * Gives the named float fields access by character number and fills them from a JSON object. The
 * field pointers and the row names are parallel arrays, joined only by index. Reordering one
 * without the other would load values into the wrong fields.
 */
#include "play/character_table.h"

#include "progress/authored_json.h"

namespace {

using Field = float CharacterTable::*;

// Number 8 selects E1Y, after the eight X fields. An entry too many fails to compile, but a
// missing one would leave a null member pointer at the end.
constexpr std::array<Field, CharacterTable::kRows> kFields = {
    &CharacterTable::E1X, &CharacterTable::E2X, &CharacterTable::E3X, &CharacterTable::E4X,
    &CharacterTable::G1X, &CharacterTable::G2X, &CharacterTable::G3X, &CharacterTable::G4X,
    &CharacterTable::E1Y, &CharacterTable::E2Y, &CharacterTable::E3Y, &CharacterTable::E4Y,
    &CharacterTable::G1Y, &CharacterTable::G2Y, &CharacterTable::G3Y, &CharacterTable::G4Y,
    &CharacterTable::E1Z, &CharacterTable::E2Z, &CharacterTable::E3Z, &CharacterTable::E4Z,
    &CharacterTable::G1Z, &CharacterTable::G2Z, &CharacterTable::G3Z, &CharacterTable::G4Z};

// Must run before the cast to size_t, which would turn -1 into a huge index.
bool inTable(int number) {
  return number >= 0 && number < CharacterTable::kRows;
}

}  // namespace

const std::array<const char*, CharacterTable::kRows>& CharacterTable::rowNames() {
  static const std::array<const char*, kRows> names = {
      "E1X", "E2X", "E3X", "E4X", "G1X", "G2X", "G3X", "G4X", "E1Y", "E2Y", "E3Y", "E4Y",
      "G1Y", "G2Y", "G3Y", "G4Y", "E1Z", "E2Z", "E3Z", "E4Z", "G1Z", "G2Z", "G3Z", "G4Z"};
  return names;
}

float CharacterTable::row(int number) const noexcept {
  return inTable(number) ? this->*kFields[static_cast<std::size_t>(number)] : 0.0f;
}

void CharacterTable::setRow(int number, float value) noexcept {
  if (inTable(number)) this->*kFields[static_cast<std::size_t>(number)] = value;
}

bool CharacterTable::read(const std::filesystem::path& file, std::string& error) {
  nlohmann::json json;
  if (!authored::readObject(file, json, error)) return false;
  for (int i = 0; i < kRows; ++i) {
    float value = 0.0f;
    if (!authored::member(json, rowNames()[static_cast<std::size_t>(i)], value, file, error))
      return false;
    // Stored at once, so a failure at a later name keeps the rows already read.
    setRow(i, value);
  }
  return true;
}
