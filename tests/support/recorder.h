#pragma once
// A component that writes every lifecycle step it receives into a shared journal, so tests can
// check the order in which the engine runs them.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace test {

using Journal = std::shared_ptr<std::vector<std::string>>;

inline Journal makeJournal() {
  return std::make_shared<std::vector<std::string>>();
}

class Recorder : public mir::Component {
  MIR_COMPONENT(Recorder)
 public:
  Recorder() = default;
  Recorder(Journal journal, std::string label)
      : journal_(std::move(journal)), label_(std::move(label)) {}

  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onStart() override { note("start"); }
  void onPhysicsStep() override {
    ++physicsSteps;
    if (recordSteps) note("step");
  }
  void onFrame() override {
    ++frames;
    if (recordSteps) note("frame");
  }
  void onDisable() override { note("disable"); }
  void onQuit() override { note("quit"); }
  void onDestroy() override { note("destroy"); }

  int frames = 0;
  int physicsSteps = 0;
  bool recordSteps = false;
  std::string label() const { return label_; }

 private:
  void note(const std::string& what) {
    if (journal_) journal_->push_back(label_ + "." + what);
  }
  Journal journal_;
  std::string label_;
};

}  // namespace test
