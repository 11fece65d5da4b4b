#pragma once
// The shape shared by the health table and the damage table: one float per enemy kind.

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/data_asset.h"

/// One value per enemy kind, the fields named like the first 24 character numbers and in their
/// order. `Health` and `DamageValue` are the two tables of this shape.
class CharacterTable : public mir::DataAsset {
 public:
  float E1X = 0.0f, E2X = 0.0f, E3X = 0.0f, E4X = 0.0f;
  float G1X = 0.0f, G2X = 0.0f, G3X = 0.0f, G4X = 0.0f;
  float E1Y = 0.0f, E2Y = 0.0f, E3Y = 0.0f, E4Y = 0.0f;
  float G1Y = 0.0f, G2Y = 0.0f, G3Y = 0.0f, G4Y = 0.0f;
  float E1Z = 0.0f, E2Z = 0.0f, E3Z = 0.0f, E4Z = 0.0f;
  float G1Z = 0.0f, G2Z = 0.0f, G3Z = 0.0f, G4Z = 0.0f;

  /// Number of rows (the enemy kinds).
  static constexpr int kRows = 24;
  /// The field names, in character-number order.
  static const std::array<const char*, kRows>& rowNames();

  /// The row of character number `number`; 0 for a number outside 0..23.
  [[nodiscard]] float row(int number) const noexcept;
  /// Sets the row of `number` (ignored outside 0..23); for authoring and tests.
  void setRow(int number, float value) noexcept;

 protected:
  /// Reads the 24 rows from `file`, a JSON object with one number per field name. False with
  /// `error` naming the file and the field on failure.
  bool read(const std::filesystem::path& file, std::string& error);
};
