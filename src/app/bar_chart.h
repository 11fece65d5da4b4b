#pragma once
// Bar charts drawn on the software renderer into a PNG: one label per group along the bottom,
// one or more panels stacked above it, each with its own scale, a legend and bars per series.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/draw_list.h"

namespace mir::app {

/// One measure of every group, drawn as one bar per group.
struct BarSeries {
  std::string name;
  Colour colour;
  std::vector<double> values;
};

/// A band of the chart with its own scale: its series side by side in each group.
struct BarPanel {
  std::string title;
  std::vector<BarSeries> series;
  /// Writes each bar's value over it.
  bool showValues = false;
};

struct BarChart {
  std::string title;
  /// The group names along the bottom, one per value of every series.
  std::vector<std::string> labels;
  std::vector<BarPanel> panels;
  /// Shown in the middle when there are no groups.
  std::string emptyText;
};

/// Draws `chart` into a PNG file. False with `error` set when the picture cannot be drawn or
/// written.
bool drawBarChart(const BarChart& chart, const std::filesystem::path& png, std::string& error);

}  // namespace mir::app
