/*
 * Turns a BarChart into a list of text and filled rectangles and hands it to saveDrawListPng,
 * whose result is returned unchanged. The layout runs from top to bottom: title, then each panel
 * with heading, legend and bars, then the group labels. A running y position carries each panel's
 * end to the next, and all panels use the same group width, so bars of one group stand above each
 * other and above their label.
 */
#include "app/bar_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/backend/sdl/sdl_backend.h"

namespace mir::app {

namespace {

/// A value as the chart writes it: whole numbers without decimals, others with one.
std::string shortNumber(double v) {
  char text[32];
  // The tolerance absorbs floating-point noise: 3.0000000001 is written "3", while 2.5 stays
  // "2.5".
  if (std::fabs(v - std::round(v)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0f", v);
  else
    std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

bool drawBarChart(const BarChart& chart, const std::filesystem::path& png, std::string& error) {
  constexpr float kMargin = 60.0f, kTitle = 40.0f, kBottom = 36.0f;
  constexpr float kPanelHead = 30.0f, kPlot = 170.0f, kPanelGap = 16.0f;
  constexpr float kBar = 12.0f, kGap = 14.0f;
  std::size_t perGroup = 1;
  // The panel with the most series sets the group width for all panels. Starting at 1 keeps room
  // for one bar when there are no series.
  for (const BarPanel& p : chart.panels) perGroup = std::max(perGroup, p.series.size());
  const float groupWidth = kBar * static_cast<float>(perGroup) + kGap;
  // With one series a group takes 12 + 14 = 26 pixels, so 25 labels give 120 + 650 = 770; 3 labels
  // would give 198 and are raised to 480.
  const float width =
      std::max(480.0f, 2 * kMargin + groupWidth * static_cast<float>(chart.labels.size()));
  const float plot = chart.panels.size() == 1 ? 380.0f : kPlot;
  const float height =
      kTitle + static_cast<float>(chart.panels.size()) * (kPanelHead + plot + kPanelGap) + kBottom;
  const Colour ink{0.9f, 0.9f, 0.9f, 1.0f}, faint{0.9f, 0.9f, 0.9f, 0.25f};

  DrawList list;
  list.background = Colour{0.12f, 0.12f, 0.14f, 1.0f};
  list.screen = Vec2{width, height};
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

  add(DrawItem::Kind::Text, {0, 8, width, 24}, ink, chart.title, 18.0f);
  float top = kTitle;
  for (const BarPanel& panel : chart.panels) {
    double most = 0.0;
    for (const BarSeries& s : panel.series)
      for (const double v : s.values) most = std::max(most, v);
    // A panel whose values are all zero would otherwise divide by zero below.
    const double scale = most > 0.0 ? most : 1.0;
    // Heading with the scale's top, then the legend.
    add(DrawItem::Kind::Text, {kMargin - 4, top + 2, 220, 18}, ink,
        panel.title + " (max " + shortNumber(most) + ")", 13.0f);
    float lx = kMargin + 230.0f;
    if (panel.series.size() > 1)
      for (const BarSeries& s : panel.series) {
        add(DrawItem::Kind::Fill, {lx, top + 6, 10, 10}, s.colour);
        add(DrawItem::Kind::Text, {lx + 12, top + 2, 90, 18}, ink, s.name, 12.0f);
        lx += 110.0f;
      }
    const float base = top + kPanelHead + plot;
    add(DrawItem::Kind::Fill, {kMargin - 4, top + kPanelHead, width - 2 * kMargin + 8, 1}, faint);
    add(DrawItem::Kind::Fill, {kMargin - 4, base, width - 2 * kMargin + 8, 1}, ink);
    float x = kMargin + kGap / 2;
    for (std::size_t g = 0; g < chart.labels.size(); ++g) {
      for (std::size_t i = 0; i < panel.series.size(); ++i) {
        const BarSeries& s = panel.series[i];
        // A series shorter than the label list, or a negative value, gives a bar of height zero
        // and no number over it.
        const double v = g < s.values.size() ? std::max(0.0, s.values[g]) : 0.0;
        const float h = plot * static_cast<float>(v / scale);
        const float bx = x + kBar * static_cast<float>(i);
        add(DrawItem::Kind::Fill, {bx, base - h, kBar, h}, s.colour);
        if (panel.showValues && v > 0.0)
          add(DrawItem::Kind::Text, {bx - 8, base - h - 13, kBar + 16, 12}, ink, shortNumber(v),
              10.0f);
      }
      x += groupWidth;
    }
    top = base + kPanelGap;
  }
  // After the last panel, top lies kPanelGap below its baseline, so subtracting the gap puts the
  // labels 6 pixels under that line.
  float x = kMargin + kGap / 2;
  for (const std::string& label : chart.labels) {
    add(DrawItem::Kind::Text, {x - kGap / 2, top - kPanelGap + 6, groupWidth, 16}, ink, label,
        11.0f);
    x += groupWidth;
  }
  if (chart.labels.empty() && !chart.emptyText.empty())
    add(DrawItem::Kind::Text, {0, height / 2 - 10, width, 20}, ink, chart.emptyText, 14.0f);
  return saveDrawListPng(list, png, error);
}

}  // namespace mir::app
