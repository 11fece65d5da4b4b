// `mirendal icon --size N --png FILE`: the game's icon, a gold ankh on a lapis button face, drawn
// by the game's own picture code at N x N pixels into a PNG, headless. The build draws the
// desktop's icons with it (16 to 512 pixels, the hicolor theme's sizes).

#include <iostream>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/options.h"
#include "platform/backend/sdl/art.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace mir::app {

namespace {

struct IconOptions {
  int size = 0;
  std::string png;
};

// The canvas counts in pixels, so the button's rim and studs keep at least a pixel's width at
// the smallest sizes.
Picture drawIcon(int size) {
  const float n = static_cast<float>(size);
  art::Canvas canvas(size, size, 0.0f, 0.0f, n, n, size < 64 ? 4 : 2);
  art::drawButton(canvas, ButtonLook::Normal, {1.0f, 1.0f, 1.0f}, n, n);
  canvas.push();
  // The ankh's arms above the face's studs, its loop clear of the rim.
  canvas.translate({0.5f * n, 0.19f * n});
  art::draw(canvas, art::classify("key"), 0.7f * n, 0.7f * n, Pose::Idle, 0, false, "");
  canvas.pop();
  Picture picture;
  picture.width = size;
  picture.height = size;
  picture.rgba = canvas.pixels();
  return picture;
}

int runIcon(const IconOptions& options) {
  std::string error;
  if (!savePng(drawIcon(options.size), options.png, error)) {
    std::cerr << "mirendal icon: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

Command addIconCommand(CLI::App& app) {
  auto options = std::make_shared<IconOptions>();
  CLI::App* icon = app.add_subcommand(
      "icon", "draw the game's icon (a gold ankh on lapis) into a PNG file, no display needed");
  icon->add_option("--size", options->size, "the icon's width and height in pixels, 16 to 512")
      ->required()
      ->check(wholeNumber(16, 512));
  icon->add_option("--png", options->png, "the PNG file to write")->required()->check(pathName());
  return {icon, [options] { return runIcon(*options); }};
}

}  // namespace mir::app
