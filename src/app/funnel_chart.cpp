/*
 * Turns the event counts of the levels into a one-panel grouped bar chart and passes on the result
 * and error of drawBarChart.
 */
#include "app/funnel_chart.h"

#include "app/bar_chart.h"

namespace mir::app {

bool drawFunnelChart(const std::vector<LevelFunnel>& funnel, const std::filesystem::path& png,
                     std::string& error) {
  BarChart chart;
  chart.title = "Level funnel";
  chart.emptyText = "no level events yet";
  BarPanel panel;
  panel.title = "events";
  panel.series = {{"starts", {0.30f, 0.55f, 0.90f, 1.0f}, {}},
                  {"completions", {0.25f, 0.75f, 0.35f, 1.0f}, {}},
                  {"losses", {0.90f, 0.35f, 0.30f, 1.0f}, {}}};
  // Each level adds one label and one value per series, so equal indexes mean the same level.
  // Restarts are not drawn.
  for (const LevelFunnel& f : funnel) {
    chart.labels.push_back(f.level);
    panel.series[0].values.push_back(static_cast<double>(f.starts));
    panel.series[1].values.push_back(static_cast<double>(f.completions));
    panel.series[2].values.push_back(static_cast<double>(f.losses));
  }
  chart.panels.push_back(std::move(panel));
  return drawBarChart(chart, png, error);
}

}  // namespace mir::app
