/*
 * Builds the loading screen as one object tree in drawing order, with the backdrop first and the
 * bar and the percentage over it, and tags those three parts.
 */
#include "content/loading_canvas.h"

#include "content/ui_kit.h"
#include "platform/engine/engine.h"
#include "platform/ui/slider.h"

namespace content {

mir::Object& addLoadingCanvas(mir::Engine& engine) {
  mir::Object& canvas = engine.createObject("LoadingCanvas");
  mir::Object& screen = engine.createObject("LoadingScreen", &canvas);
  // Only this child is switched off and the canvas above it stays active, so activating this one
  // object brings up the whole screen.
  screen.setActive(false);

  mir::Object& backdrop =
      ui::panel(engine, "LoadLevelScreen", &screen, ui::fullScreen(), {0.05f, 0.04f, 0.03f});
  backdrop.setTag("LoadLevelScreen");
  ui::label(engine, "LoadingTitle", &backdrop, "Loading", 56, ui::at(0.5f, 0.6f, 0, 0, 600, 80));

  mir::Object& bar = engine.createObject("ProgressBar", &screen);
  bar.setTag("ProgressBar");
  mir::Slider& slider = bar.add<mir::Slider>();
  slider.setRect(ui::at(0.5f, 0.42f, 0, 0, 640, 28));
  slider.setColour(ui::kGold);

  mir::Text& percent =
      ui::label(engine, "LoadingText", &screen, "0%", 36, ui::at(0.5f, 0.32f, 0, 0, 200, 50));
  percent.object().setTag("LoadingText");
  return canvas;
}

}  // namespace content
