#pragma once
// The level funnel of `mirendal stats` and its bar chart.

#include <filesystem>
#include <string>
#include <vector>

namespace mir::app {

struct LevelFunnel {
  std::string level;
  long long starts = 0;
  long long restarts = 0;
  long long completions = 0;
  long long losses = 0;
};

/// Draws starts, completions and losses of each level as grouped bars into a PNG file.
/// False with `error` set when the picture cannot be drawn or written.
bool drawFunnelChart(const std::vector<LevelFunnel>& funnel, const std::filesystem::path& png,
                     std::string& error);

}  // namespace mir::app
