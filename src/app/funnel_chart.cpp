#include "app/funnel_chart.h"

#include <algorithm>

#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace mir::app {

bool drawFunnelChart(const std::vector<LevelFunnel>& funnel, const std::filesystem::path& png,
                     std::string& error) {
  constexpr float kMargin = 60.0f, kTop = 50.0f, kBottom = 50.0f, kHeight = 480.0f;
  constexpr float kBar = 12.0f, kGap = 14.0f;
  const float groupWidth = 3 * kBar + kGap;
  const float width =
      std::max(480.0f, 2 * kMargin + groupWidth * static_cast<float>(funnel.size()));
  const Colour starts{0.30f, 0.55f, 0.90f, 1.0f}, won{0.25f, 0.75f, 0.35f, 1.0f},
      lost{0.90f, 0.35f, 0.30f, 1.0f}, ink{0.9f, 0.9f, 0.9f, 1.0f};

  DrawList list;
  list.background = Colour{0.12f, 0.12f, 0.14f, 1.0f};
  list.screen = Vec2{width, kHeight};
  auto add = [&list](DrawItem::Kind kind, PixelRect rect, Colour colour, std::string text = {},
                     float font = 0.0f) {
    DrawItem item;
    item.kind = kind;
    item.rect = rect;
    item.colour = colour;
    item.text = std::move(text);
    item.fontPixels = font;
    list.items.push_back(std::move(item));
  };

  long long top = 1;
  for (const auto& f : funnel) top = std::max({top, f.starts, f.completions, f.losses});
  const float plot = kHeight - kTop - kBottom;
  const float base = kHeight - kBottom;
  add(DrawItem::Kind::Text, {0, 8, width, 24}, ink,
      "Level funnel (max " + std::to_string(top) + ")", 18.0f);
  add(DrawItem::Kind::Fill, {kMargin - 4, base, width - 2 * kMargin + 8, 1}, ink);
  // Legend.
  const std::pair<Colour, const char*> legend[] = {
      {starts, "starts"}, {won, "completions"}, {lost, "losses"}};
  float lx = kMargin;
  for (const auto& [colour, name] : legend) {
    add(DrawItem::Kind::Fill, {lx, 34, 10, 10}, colour);
    add(DrawItem::Kind::Text, {lx + 12, 30, 90, 18}, ink, name, 12.0f);
    lx += 110.0f;
  }
  float x = kMargin + kGap / 2;
  for (const auto& f : funnel) {
    const long long values[] = {f.starts, f.completions, f.losses};
    const Colour colours[] = {starts, won, lost};
    for (int i = 0; i < 3; ++i) {
      const float h = plot * static_cast<float>(values[i]) / static_cast<float>(top);
      add(DrawItem::Kind::Fill, {x + kBar * static_cast<float>(i), base - h, kBar, h}, colours[i]);
    }
    add(DrawItem::Kind::Text, {x - kGap / 2, base + 6, groupWidth, 16}, ink, f.level, 11.0f);
    x += groupWidth;
  }
  if (funnel.empty())
    add(DrawItem::Kind::Text, {0, kHeight / 2 - 10, width, 20}, ink, "no level events yet", 14.0f);
  return saveDrawListPng(list, png, error);
}

}  // namespace mir::app
