// The scene loader and the start-up loader: the loading screen's reading of the progress, a
// load driven frame by frame behind the canvas of the scene being left, the survivor rule, a
// scene without a canvas (mended: it still loads) and PreLoader bringing up the menu.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/loading_canvas.h"
#include "loading/level_selector.h"
#include "menus/pre_loader.h"
#include "platform/engine/engine.h"
#include "platform/ui/text.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

TEST(LoadingScreenReading, BarIsProgressOverNineTenthsAndTheTextTruncates) {
  struct Case {
    float progress, bar;
    const char* text;
  };
  for (const Case c :
       {Case{0.0f, 0.0f, "0%"}, Case{0.45f, 0.5f, "50%"}, Case{0.899f, 0.998889f, "99%"},
        Case{0.9f, 1.0f, "100%"}, Case{1.0f, 1.0f, "100%"}, Case{0.3f, 0.333333f, "33%"}}) {
    const float bar = LevelSelector::barValue(c.progress);
    EXPECT_NEAR(bar, c.bar, 1e-5f) << c.progress;
    EXPECT_EQ(LevelSelector::percentText(bar), c.text) << c.progress;
  }
}

class LevelSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LevelSelector::Instance = {};
    engine = std::make_unique<mir::Engine>();
    engine->log().setSink(nullptr);
    engine->log().startCapture();
    // "First" holds the loader and a canvas; "UI" a canvas and a marker; "Bare" nothing.
    engine->registerScene("First", [this](mir::Engine& e) {
      e.createObject("LevelSelector").add<LevelSelector>();
      if (withPreLoader) e.createObject("PreLoader").add<PreLoader>();
      content::addLoadingCanvas(e);
    });
    engine->registerScene("UI", [](mir::Engine& e) {
      e.createObject("MenuMarker");
      content::addLoadingCanvas(e);
    });
    engine->registerScene("Bare", [](mir::Engine& e) { e.createObject("BareMarker"); });
  }
  void TearDown() override {
    engine.reset();
    LevelSelector::Instance = {};
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
  }

  std::unique_ptr<mir::Engine> engine;
  bool withPreLoader = false;
};

/// Notes the percentage label of its object every frame and when its scene goes, so a test
/// sees what the loading screen showed up to its last frame.
class LabelWatcher : public mir::Component {
  MIR_COMPONENT(LabelWatcher)
 public:
  explicit LabelWatcher(std::shared_ptr<std::vector<std::string>> seen = {})
      : seen_(std::move(seen)) {}
  void onStart() override { label_ = object().get<mir::Text>(); }
  void onFrame() override { note(); }
  void onDisable() override { note(); }

 private:
  void note() {
    if (label_ == nullptr || !seen_) return;
    if (seen_->empty() || seen_->back() != label_->text()) seen_->push_back(label_->text());
  }
  const mir::Text* label_ = nullptr;  // lives as long as this component's object
  std::shared_ptr<std::vector<std::string>> seen_;
};

TEST_F(LevelSelectorTest, LoadShowsTheLeftScenesScreenAndMovesItsBarEachFrame) {
  engine->activateSceneNow("First");
  frames(1);
  const mir::Ref<mir::Object> screen = engine->find("LoadingCanvas")->child(0);
  EXPECT_FALSE(screen->activeSelf());
  auto seen = std::make_shared<std::vector<std::string>>();
  screen->findChild("LoadingText")->add<LabelWatcher>(seen);

  LevelSelector::Instance->LoadLevel("UI");
  EXPECT_TRUE(screen->activeSelf());
  const LevelSelector& loader = *LevelSelector::Instance;
  EXPECT_EQ(loader.Canvas.get(), engine->find("LoadingCanvas"));
  ASSERT_TRUE(loader.loadLevelScreen && loader.progressBar && loader.loadingText);
  EXPECT_TRUE(loader.loadLevelScreen->activeInHierarchy());

  // Progress 0, 0.45 and 0.9 over three frames; the third activates the new scene.
  frames(3);
  EXPECT_EQ(*seen, (std::vector<std::string>{"0%", "50%", "100%"}));
  EXPECT_EQ(engine->activeSceneName(), "UI");
  EXPECT_NE(engine->find("MenuMarker"), nullptr);
  EXPECT_FALSE(screen);  // the old canvas went with its scene
  frames(1);
  EXPECT_EQ(engine->routineCount(), 0u);
  EXPECT_EQ(engine->log().count(kNullError), 0u);
}

TEST_F(LevelSelectorTest, ASecondLoaderRemovesItselfAndLoadsGoOnThroughTheFirst) {
  engine->activateSceneNow("First");
  frames(1);
  const mir::Ref<LevelSelector> first = LevelSelector::Instance;
  engine->activateSceneNow("First");  // the first scene again, with its own loader
  EXPECT_EQ(LevelSelector::Instance, first);
  EXPECT_EQ(engine->findComponents<LevelSelector>().size(), 1u);

  first->LoadLevel("UI");
  frames(4);
  EXPECT_EQ(engine->activeSceneName(), "UI");
  EXPECT_TRUE(first);
}

TEST_F(LevelSelectorTest, ASceneWithoutACanvasStillLoads) {
  engine->activateSceneNow("First");
  frames(1);
  LevelSelector::Instance->LoadLevel("Bare");
  frames(4);
  ASSERT_EQ(engine->activeSceneName(), "Bare");
  engine->log().clearCaptured();

  LevelSelector::Instance->LoadLevel("UI");  // from the bare scene
  EXPECT_EQ(engine->log().count(kNullError), 1u);
  frames(4);
  EXPECT_EQ(engine->activeSceneName(), "UI");

  // A scene that is not registered: the engine says so and nothing changes.
  LevelSelector::Instance->LoadLevel("Nowhere");
  frames(4);
  EXPECT_EQ(engine->activeSceneName(), "UI");
  EXPECT_EQ(engine->routineCount(), 0u);
}

TEST_F(LevelSelectorTest, PreLoaderBringsUpTheMenuAtStart) {
  withPreLoader = true;
  engine->activateSceneNow("First");
  frames(1);
  EXPECT_TRUE(engine->find("LoadingCanvas")->child(0)->activeSelf());
  frames(3);
  EXPECT_EQ(engine->activeSceneName(), "UI");

  // Without a loader it skips the step with the null line.
  LevelSelector::Instance = {};
  mir::Engine bare;
  bare.log().setSink(nullptr);
  bare.log().startCapture();
  bare.createObject("PreLoader").add<PreLoader>();
  bare.frame(0.0);
  EXPECT_EQ(bare.log().count(kNullError), 1u);
}

}  // namespace
