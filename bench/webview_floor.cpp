// What the web view itself costs to show a change, whatever the page: a bare window of the same
// size and settings as ours (no bridge, no page of ours) whose page rewrites a few short labels
// in a grid of 14 cards, the way our dashboard does. Prints the CPU of this process (GTK) and
// of its web process for each rate and count. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" build/bench/webview_floor [seconds]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_window.hpp"
#include "scenario_rows.hpp"

namespace {

constexpr guint kSettleMs = 8000;

struct Scenario {
  const char* name;
  int labels;  // how many of the cards' labels change
  int per_second;
};

constexpr std::array kScenarios{
    Scenario{"nothing changes", 0, 0},
    Scenario{"1 label, once a second", 1, 1},
    Scenario{"14 labels, once a second", 14, 1},
    Scenario{"1 label, 8 times a second", 1, 8},
    Scenario{"4 labels, 8 times a second", 4, 8},
    Scenario{"14 labels, 8 times a second", 14, 8},
};

// Fourteen cards of about our cards' size, each with a value and a meta line.
constexpr const char* kPage =
    R"(<!doctype html><html><body style="margin:24px;background:#fff;font:15px sans-serif">
<div id="grid" style="display:grid;grid-template-columns:repeat(4,1fr);gap:16px"></div>
<script>
for (let i = 0; i < 14; i++) {
  const card = document.createElement("div");
  card.style.cssText = "height:170px;border:1px solid #ccc;border-radius:8px;padding:12px";
  card.innerHTML = '<div style="font-size:32px">' + (1000 + i) + '</div><div class="meta">ECU 7E8 · 0s ago</div>';
  grid.appendChild(card);
}
window.changeLabels = (count, perSecond) => {
  clearInterval(window.timer);
  if (count === 0) return;
  const labels = [...document.querySelectorAll(".meta")].slice(0, count);
  let n = 0;
  window.timer = setInterval(() => {
    n += 1;
    for (const label of labels) label.textContent = "ECU 7E8 · " + n + "s ago";
  }, 1000 / perSecond);
};
</script></body></html>)";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bench::ScenarioRows rows;
  rows.program = "webview_floor";
  if (argc > 1) rows.seconds = static_cast<guint>(std::max(1, std::atoi(argv[1])));
  for (const Scenario& scenario : kScenarios) rows.names.push_back(scenario.name);
  WebKitWebView* view = bench::bare_window();
  rows.start = [view](std::size_t row) {
    const Scenario& scenario = kScenarios.at(row);
    const std::string script = "changeLabels(" + std::to_string(scenario.labels) + ", " +
                               std::to_string(scenario.per_second) + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  };
  webkit_web_view_load_html(view, kPage, nullptr);
  std::printf("%u s per row, window %d x %d\n", rows.seconds, bench::kWindowWidth,
              bench::kWindowHeight);
  rows.run_after(kSettleMs);
  gtk_main();
  return 0;
}
