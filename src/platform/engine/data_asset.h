#pragma once
// Data assets: shared, authored data objects outside any scene. Copies of templates share them
// (they are held by shared_ptr, never copied). The engine runs their disable step when it
// unloads them.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mir {

/// Base class of data assets.
class DataAsset {
 public:
  virtual ~DataAsset() = default;
  /// Runs when the engine unloads the asset.
  virtual void onDisable() {}
};

/// The loaded data assets, by name.
class AssetStore {
 public:
  AssetStore() = default;
  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;
  ~AssetStore() { unloadAll(); }

  /// Registers an asset under `name` (replacing an older one, which is unloaded).
  template <class T>
  std::shared_ptr<T> add(const std::string& name, std::shared_ptr<T> asset) {
    unload(name);
    assets_[name] = asset;
    order_.push_back(name);
    return asset;
  }
  /// The asset named `name` if it has type T, else null.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get(const std::string& name) const {
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  /// Unloads one asset: its disable step runs; holders keep their shared copy.
  void unload(const std::string& name) {
    auto it = assets_.find(name);
    if (it == assets_.end()) return;
    auto asset = it->second;
    assets_.erase(it);
    std::erase(order_, name);
    asset->onDisable();
  }
  /// Unloads every asset, in the order they were added (one pass: no per-asset list search).
  void unloadAll() {
    std::vector<std::string> names;
    names.swap(order_);
    for (const auto& n : names) {
      auto it = assets_.find(n);
      if (it == assets_.end()) continue;
      auto asset = it->second;
      assets_.erase(it);
      asset->onDisable();
    }
  }

 private:
  std::map<std::string, std::shared_ptr<DataAsset>> assets_;
  std::vector<std::string> order_;
};

}  // namespace mir
