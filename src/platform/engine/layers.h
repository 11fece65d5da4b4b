#pragma once
// Named layers (up to 32). Objects carry a layer index; physics filters contacts and queries
// by layer masks.

#include <array>
#include <cstdint>
#include <string>

namespace mir {

/// A set of layers, one bit per layer index.
using LayerMask = std::uint32_t;
/// A mask with every layer.
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

/// The layer names of a game. Index 0 is "Default"; unnamed slots can be given names.
class LayerTable {
 public:
  static constexpr int kMaxLayers = 32;
  LayerTable() { names_[0] = "Default"; }

  /// The index of `name`, registering it in the first free slot when new; -1 when full.
  int add(const std::string& name) {
    if (int i = index(name); i >= 0) return i;
    for (int i = 0; i < kMaxLayers; ++i) {
      if (names_[static_cast<std::size_t>(i)].empty()) {
        names_[static_cast<std::size_t>(i)] = name;
        return i;
      }
    }
    return -1;
  }
  /// The index of `name`, or -1.
  [[nodiscard]] int index(const std::string& name) const {
    for (int i = 0; i < kMaxLayers; ++i)
      if (names_[static_cast<std::size_t>(i)] == name) return i;
    return -1;
  }
  /// The name of layer `i` ("" when unnamed or out of range).
  [[nodiscard]] std::string name(int i) const {
    return (i < 0 || i >= kMaxLayers) ? std::string() : names_[static_cast<std::size_t>(i)];
  }
  /// The mask with the named layers (unknown names are skipped).
  template <class... Names>
  [[nodiscard]] LayerMask mask(const Names&... names) const {
    LayerMask m = 0;
    ((m |= bit(index(names))), ...);
    return m;
  }
  /// The mask bit of layer `i` (0 for -1).
  [[nodiscard]] static constexpr LayerMask bit(int i) {
    return (i < 0 || i >= kMaxLayers) ? 0u : (1u << static_cast<unsigned>(i));
  }

 private:
  std::array<std::string, kMaxLayers> names_{};
};

}  // namespace mir
