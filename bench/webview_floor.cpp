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
#include <iostream>
#include <string>

#include "process_cpu.hpp"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 960;
constexpr guint kSettleMs = 8000;
constexpr guint kWarmMs = 2000;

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

struct Run {
  WebKitWebView* view = nullptr;
  pid_t web = -1;
  guint seconds = 20;
  std::size_t next = 0;
  bench::CpuWindow cpu;
};

gboolean start_scenario(gpointer data);

gboolean finish_scenario(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.cpu.print(kScenarios[run.next].name, run.web, run.seconds);
  ++run.next;
  if (run.next == kScenarios.size()) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return start_scenario(data);
}

gboolean begin_measuring(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.cpu.begin(run.web);
  g_timeout_add(run.seconds * 1000, finish_scenario, data);
  return G_SOURCE_REMOVE;
}

gboolean start_scenario(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  if (run.web < 0) run.web = bench::web_process();
  if (run.web < 0) {
    std::cerr << "webview_floor: the web process is not found\n";
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  const Scenario& scenario = kScenarios[run.next];
  const std::string script = "changeLabels(" + std::to_string(scenario.labels) + ", " +
                             std::to_string(scenario.per_second) + ")";
  webkit_web_view_evaluate_javascript(run.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  g_timeout_add(kWarmMs, begin_measuring, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Run run;
  if (argc > 1) run.seconds = static_cast<guint>(std::max(1, std::atoi(argv[1])));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // As our window: painted without accelerated compositing.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(run.view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  webkit_web_view_load_html(run.view, kPage, nullptr);
  gtk_widget_show_all(window);
  std::printf("%u s per row, window %d x %d\n", run.seconds, kWidth, kHeight);
  g_timeout_add(kSettleMs, start_scenario, &run);
  gtk_main();
  return 0;
}
