// The browser build's program: the game in the page's canvas (web/index.html), from the first
// scene through the menu, as `mirendal play` runs it in a window. The browser's frames drive
// it (one game frame per animation frame); the data folder is /save, which the page keeps in
// IndexedDB (web/pre.js reads it back before this starts, and every save writes it back).
// The page's address may choose the services: ?services=local (the default) or
// ?services=http://host:port for a game server that allows the page's origin.

#if defined(__EMSCRIPTEN__)

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/replays.h"
#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/clients/service_clients.h"
#include "platform/clients/services_setting.h"
#include "platform/engine/engine.h"
#include "platform/engine/log_file.h"
#include "platform/engine/object.h"
#include "platform/portable/web_page.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "progress/save_data.h"

namespace {

constexpr const char* kDataFolder = "/save";

// Everything the page's game keeps between frames; made once and kept for the page's life.
struct WebGame {
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::SdlBackend> window;
  std::unique_ptr<mir::app::RunRecording> recording;
  bool over = false;
};

// The page's side (JavaScript, with double quotes only: the body is a C++ token sequence).
// The services the page's address asks for ("" when it names none); the text is the caller's.
// clang-format off
EM_JS(char*, pageServicesAsked, (), {
  var v = new URLSearchParams(window.location.search).get("services") || "";
  var n = lengthBytesUTF8(v) + 1;
  var p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
// Hands the page the game for mirendal_page_state.
EM_JS(void, pageKeepGame, (void* game), { Module["mirendalGame"] = game; });
// The line the page shows in place of the canvas's content.
EM_JS(void, pageStatus, (const char* text), {
  var s = document.getElementById("status");
  if (s) s.textContent = UTF8ToString(text);
});
EM_JS(int, pageWidth, (), { return window.innerWidth; });
EM_JS(int, pageHeight, (), { return window.innerHeight; });
// clang-format on

std::string servicesAsked() {
  char* value = pageServicesAsked();
  std::string out = value != nullptr ? value : "";
  std::free(value);
  return out;
}

void installServices(mir::Engine& engine) {
  std::string warning;
  mir::ServicesSetting setting =
      mir::ServicesSetting::read(mir::ServicesSetting::settingsFile(), warning);
  if (!warning.empty()) std::fprintf(stderr, "mirendal: %s\n", warning.c_str());
  const std::string asked = servicesAsked();
  std::string error;
  if (!asked.empty() && !setting.choose(asked, error))
    std::fprintf(stderr, "mirendal: services=%s: %s; playing with the in-process services\n",
                 asked.c_str(), error.c_str());
  mir::ServiceClients::install(engine, mir::ServiceClients::make(setting, engine.dataFolder()));
}

// The window's settings as the desktop's play has them; the page decides the size (the canvas
// fills the view) and the browser paces the frames.
mir::SdlWindowConfig windowConfig() {
  mir::SdlWindowConfig config;
  config.mode = mir::WindowMode::Window;
  config.width = pageWidth();
  config.height = pageHeight();
  config.targetFrameSeconds = 0.0;
  config.soundOn = [] { return !saveData::Instance || saveData::Instance->mData.sound; };
  config.cues = {{"jump", "Player", "sounds/jump"},  {"attack", "Player", "sounds/swing"},
                 {"hurt", "", "sounds/hit"},         {"death", "Player", "sounds/heroineDeath"},
                 {"death", "", "sounds/enemyDeath"}, {"respawn", "Player", "sounds/revive"}};
  return config;
}

void frame(void* arg) {
  auto* game = static_cast<WebGame*>(arg);
  if (game->over) return;
  if (game->window->step()) return;
  // The game quit (its quit button): the last attempt is kept and the page says so.
  game->over = true;
  std::string error;
  if (!game->recording->finish(error)) std::fprintf(stderr, "mirendal: %s\n", error.c_str());
  mir::persistDataFolder();
  emscripten_cancel_main_loop();
  pageStatus("Mirendal has ended. Reload the page to play again.");
}

}  // namespace

/// What the page shows, as JSON, for the page's scripts and the browser test: the scene, the
/// attempt's state, the screen's size in pixels and every shown button with its rectangle.
/// `game` is the pointer main hands the page (Module.mirendalGame); the text is the caller's to
/// free.
extern "C" EMSCRIPTEN_KEEPALIVE char* mirendal_page_state(void* page) {
  auto* game = static_cast<WebGame*>(page);
  if (game == nullptr || !game->engine) return strdup("{}");
  mir::Engine& engine = *game->engine;
  const content::AttemptSummary summary = content::summarize(engine, 0);
  nlohmann::json j;
  j["scene"] = engine.activeSceneName();
  j["state"] = summary.state;
  j["level"] = summary.level;
  j["frame"] = engine.clock().frameCount();
  if (summary.hasHeroine) j["heroine"] = {summary.heroinePosition.x, summary.heroinePosition.y};
  j["screen"] = {engine.screenSize().x, engine.screenSize().y};
  j["touchControls"] = game->window && game->window->touchControlsShown();
  j["buttons"] = nlohmann::json::array();
  for (const mir::Button* b : engine.findComponents<mir::Button>()) {
    if (!b->enabled() || !b->object().activeInHierarchy()) continue;
    const mir::PixelRect r = b->screenRect();
    const mir::Text* label = b->object().getInChildren<mir::Text>();
    j["buttons"].push_back({{"name", b->object().name()},
                            {"text", label != nullptr ? label->text() : std::string()},
                            {"interactable", b->interactable()},
                            {"rect", {r.x, r.y, r.w, r.h}}});
  }
  return strdup(j.dump().c_str());
}

int main() {
  mir::EngineConfig config;
  config.dataFolder = kDataFolder;
  auto* game = new WebGame;  // lives as long as the page
  pageKeepGame(game);
  game->engine = std::make_unique<mir::Engine>(config);
  mir::Engine& engine = *game->engine;
  mir::LogRoute route;
  route.folder = engine.dataFolder();
  mir::routeLog(engine.log(), route);
  installServices(engine);
  content::registerGameScenes(engine);
  std::string error;
  game->window = mir::SdlBackend::open(engine, windowConfig(), error);
  if (!game->window) {
    std::fprintf(stderr, "mirendal: cannot open the canvas (%s)\n", error.c_str());
    pageStatus("Mirendal needs WebGL or a canvas, which this browser does not give.");
    return 1;
  }
  game->recording = std::make_unique<mir::app::RunRecording>(engine, *game->window, -1, true,
                                                             std::filesystem::path());
  // The first scene comes up in a start-up frame of zero length, as on the desktop.
  engine.loadScene(0);
  game->window->runFrame(0.0);
  emscripten_set_main_loop_arg(frame, game, 0, 0);
  return 0;
}

#endif
