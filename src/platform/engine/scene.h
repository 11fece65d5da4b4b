#pragma once
// Scenes, registered by name and index, built by a function that creates their objects.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mir {

class Engine;

/// A scene: its name and the function that creates its objects.
struct SceneDef {
  std::string name;
  std::function<void(Engine&)> build;
};

/// An asynchronous scene load. Progress runs from 0 to 0.9 over one or more frames; then the
/// scene activates and the operation is done.
class SceneLoad {
 public:
  [[nodiscard]] float progress() const noexcept { return progress_; }
  [[nodiscard]] bool isDone() const noexcept { return done_; }
  [[nodiscard]] const std::string& sceneName() const noexcept { return name_; }

 private:
  friend class Engine;
  std::string name_;
  int index_ = -1;
  float progress_ = 0.0f;
  int framesLeft_ = 0;
  bool done_ = false;
};

}  // namespace mir
