#pragma once
// The whole game headless for the menu scenarios: the level-flow world with a rewarded-video
// component that records each request (and, when told, completes the video the way the ads
// client reports it) and an analytics component that records screen names and the menus'
// events.

#include <memory>
#include <string>
#include <vector>

#include "level_flow_world.h"
#include "menus/ui_handler.h"
#include "platform/media/audio_source.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"

namespace menus_test {

using Journal = std::shared_ptr<std::vector<std::string>>;

/// Records the reward numbers asked for; completes each video when `complete` is set.
class RecordingAds : public showAds {
  MIR_COMPONENT(RecordingAds)
 public:
  explicit RecordingAds(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void showRewardAd(int rewardvalue) override {
    journal->push_back("video " + std::to_string(rewardvalue));
    if (complete && GameManager::Instance)
      GameManager::Instance->HanldeAdClosedEvents(true, rewardvalue);
  }
  Journal journal;
  bool complete = false;
};

/// Records screen names and the menus' analytics events.
class RecordingAnalytics : public dataAnalysis {
  MIR_COMPONENT(RecordingAnalytics)
 public:
  explicit RecordingAnalytics(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { instance = this; }
  void changeScreenName(const std::string& name) override { journal->push_back("screen " + name); }
  void set_BasicTutorialEvent(int steps) override {
    journal->push_back("tutorial " + std::to_string(steps));
  }
  void buyLifeKeys(int amount) override {
    journal->push_back("keys sold " + std::to_string(amount));
  }
  void setLevel_StartEvent(const std::string& name) override {
    journal->push_back("Level_start " + name);
  }
  Journal journal;
};

/// The game booted to the menu, with the recording components in place of the services'.
class MenuRun : public level_flow::GameRun {
 public:
  explicit MenuRun(std::filesystem::path reuse = {}) : level_flow::GameRun(std::move(reuse)) {
    mir::Object& fakes = engine->createObject("Recorders");
    engine->keepAcrossLoads(fakes);
    ads = &fakes.add<RecordingAds>(journal);
    analytics = &fakes.add<RecordingAnalytics>(journal);
  }

  /// Boots to the menu; with `tutorialDone` the record says the tutorial was closed before, and
  /// the menu is loaded again so that it starts from that record.
  [[nodiscard]] bool start(bool tutorialDone = true) {
    if (!boot()) return false;
    if (!tutorialDone) return session->step();  // the menu's first frame: its start steps
    record().finishedBasicTutorial = true;
    return go(content::kMenuScene);
  }
  /// Loads `scene` through the scene loader and runs until its first frame has run.
  [[nodiscard]] bool go(const std::string& scene) {
    // Every menu and level scene has its own screen controller: a new one means a new scene,
    // also when the scene is loaded again.
    const mir::Ref<uiHandler> old = uiHandler::Instance;
    LevelSelector::Instance->LoadLevel(scene);
    const bool loaded = until(
        [&] { return this->scene() == scene && uiHandler::Instance && uiHandler::Instance != old; },
        2.0);
    return loaded && session->step();
  }
  /// Clicks `name`, which must be shown.
  void tap(const std::string& name) { EXPECT_TRUE(click(name)) << name << " is not shown"; }
  /// Clicks `name` and runs until `scene` is active.
  [[nodiscard]] bool tapTo(const std::string& name, const std::string& scene) {
    tap(name);
    return untilScene(scene) && session->step();
  }

  [[nodiscard]] mir::Object* find(const std::string& name) const { return engine->find(name); }
  [[nodiscard]] std::string text(const std::string& object) const {
    const mir::Object* o = find(object);
    const mir::Text* t = o != nullptr ? o->getInChildren<mir::Text>() : nullptr;
    return t != nullptr ? t->text() : "<" + object + " not shown>";
  }
  /// The text of the child `child` of the shown object `object`.
  [[nodiscard]] std::string textIn(const std::string& object, const std::string& child) const {
    const mir::Object* o = find(object);
    const mir::Object* c = o != nullptr ? o->findChild(child) : nullptr;
    const mir::Text* t = c != nullptr ? c->get<mir::Text>() : nullptr;
    return t != nullptr ? t->text() : "<" + object + "/" + child + " missing>";
  }
  [[nodiscard]] bool interactable(const std::string& button) const {
    const mir::Object* o = find(button);
    const mir::Button* b = o != nullptr ? o->get<mir::Button>() : nullptr;
    return b != nullptr && b->interactable();
  }
  /// Whether the child `child` of the shown object `object` is shown.
  [[nodiscard]] bool childShown(const std::string& object, const std::string& child) const {
    const mir::Object* o = find(object);
    const mir::Object* c = o != nullptr ? o->findChild(child) : nullptr;
    return c != nullptr && c->activeInHierarchy();
  }
  /// The journal's entries since the last call.
  std::vector<std::string> calls() {
    std::vector<std::string> out = *journal;
    journal->clear();
    return out;
  }
  /// The record in the save file at `file` (also after the engine has quit).
  [[nodiscard]] static PlayerData savedIn(const std::filesystem::path& file) {
    std::string bytes;
    EXPECT_TRUE(mir::readFile(file, bytes));
    const PlayerRecordRead read = decodePlayerRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.record.value_or(PlayerData{});
  }
  /// One frame.
  void step() { session->step(); }
  [[nodiscard]] double timeScale() const { return engine->clock().timeScale(); }

  Journal journal = std::make_shared<std::vector<std::string>>();
  RecordingAds* ads = nullptr;
  RecordingAnalytics* analytics = nullptr;
};

}  // namespace menus_test
