// Frames built with a draw cache (the sprites and the objects with widgets kept from frame to
// frame) are the frames built without one, through what changes them: the menu, a scene load
// into a level, play with the heroine walking and attacking (enemies and coins going), and the
// pause screen shown and closed.

#include <gtest/gtest.h>

#include <string>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/engine/engine.h"
#include "support/game_instances.h"

namespace {

// The items' kinds, places, colours, pictures and texts, one line each.
std::string describe(const mir::DrawList& list) {
  std::string out;
  for (const mir::DrawItem& item : list.items) {
    out += std::to_string(static_cast<int>(item.kind)) + " " + std::to_string(item.rect.x) + " " +
           std::to_string(item.rect.y) + " " + std::to_string(item.rect.w) + " " +
           std::to_string(item.rect.h) + " " + std::to_string(item.colour.a) + " " + item.picture +
           " " + item.text + " " + std::to_string(static_cast<int>(item.look)) + "\n";
  }
  return out;
}

TEST(DrawCache, FramesBuiltWithTheCacheAreTheFramesBuiltWithout) {
  test::resetGameInstances();
  const auto folder = test::makeTempFolder("mirendal-draw-cache");
  auto engine = test::makeQuietEngine(folder);
  content::registerGameScenes(*engine);
  mir::HeadlessBackend backend(*engine);
  backend.setScreenSize({640.0f, 360.0f});
  content::PlaySession session(*engine, backend);
  mir::DrawCache cache;
  mir::DrawOptions cached;
  cached.cache = &cache;
  int compared = 0;
  auto compare = [&](const char* when) {
    const std::string plain = describe(mir::buildDrawList(*engine));
    ASSERT_EQ(describe(mir::buildDrawList(*engine, cached)), plain) << when;
    for (const bool hide : {true, false}) {
      mir::DrawOptions a;
      a.hideTouchControls = hide;
      mir::DrawOptions b = a;
      b.cache = &cache;
      ASSERT_EQ(describe(mir::buildDrawList(*engine, b)), describe(mir::buildDrawList(*engine, a)))
          << when;
    }
    ++compared;
  };
  ASSERT_TRUE(session.reachMenu());
  compare("in the menu");
  ASSERT_TRUE(session.enterLevel(1));
  compare("as the level starts");
  backend.pressButton(content::controlButton("right"));
  for (int i = 0; i < 400; ++i) {
    if (i % 25 == 0) backend.clickButton(content::controlButton("attack"));
    if (i == 300) backend.clickButton(content::controlButton("pause"));
    session.step();
    compare(("frame " + std::to_string(i)).c_str());
  }
  EXPECT_EQ(compared, 402);
  test::resetGameInstances();
}

}  // namespace
