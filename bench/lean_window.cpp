// The yardstick for the window's CPU figures: the least a web view can spend showing what our
// dashboard shows. A window of the same size and settings as ours, hosting the same simulated
// vehicle, whose backend reads the link on its own thread, keeps the latest value of each reading
// and hands the page one call per render; the page shows the first 14 readings in cards with a
// value and a meta line ("ECU 7E8 · 3s ago"), every age turning over in one frame a second.
// It prints nothing: bench/floor-ratio.mjs starts it in a state and measures its processes.
// Given a PNG path it writes what it shows there after a few seconds, to look at.
//   lean_window live|paused|idle [render_ms] [snapshot.png]
// live: scanning; paused: a scan, paused after 3 s; idle: not connected.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "bare_window.hpp"
#include "serial/link.hpp"
#include "sim/simulator.hpp"

namespace {

constexpr std::size_t kCards = 14;
// A discovery scan ends after 60 s; a fresh one keeps the stream at its rate.
constexpr guint kRescanMs = 50'000;
constexpr guint kPauseAfterMs = 3000;

constexpr const char* kPage =
    R"(<!doctype html><html><body style="margin:24px;background:#fff;font:15px sans-serif">
<div id="grid" style="display:grid;grid-template-columns:repeat(4,1fr);gap:16px"></div>
<script>
const cards = [];
for (let i = 0; i < 14; i++) {
  const card = document.createElement("div");
  card.style.cssText = "height:170px;border:1px solid #ccc;border-radius:8px;padding:12px";
  card.innerHTML = '<div class="value" style="font-size:32px">–</div><div class="meta">Waiting</div>';
  grid.appendChild(card);
  cards.push({ value: card.firstChild, meta: card.lastChild, text: "–", metaText: "Waiting", ecu: "", received: 0 });
}
let tick = Date.now();
function meta(card) {
  if (card.received === 0) return;
  const text = "ECU " + card.ecu + " · " + Math.max(0, Math.floor((tick - card.received) / 1000)) + "s ago";
  if (text !== card.metaText) { card.metaText = text; card.meta.textContent = text; }
}
window.show = (values) => {
  for (const [i, text, ecu, received] of values) {
    const card = cards[i];
    if (text !== card.text) { card.text = text; card.value.textContent = text; }
    card.ecu = ecu;
    card.received = received;
    meta(card);
  }
};
setInterval(() => { tick = Date.now(); for (const card of cards) meta(card); }, 1000);
</script></body></html>)";

struct Reading {
  std::string key;
  std::string text;
  std::string ecu;
  std::int64_t received = 0;
  bool changed = false;
};

struct Lean {
  WebKitWebView* view = nullptr;
  std::optional<zelk::serial::Link> link;
  std::mutex mutex;
  std::array<Reading, kCards> readings;  // the first 14 readings in arrival order
  std::size_t known = 0;
  bool changed = false;
};

std::int64_t wall_ms() { return g_get_real_time() / 1000; }

// On the link's thread: the newest value of each of the first 14 readings.
void take_line(Lean& lean, const std::string& line) {
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object() || json.value("type", "") != "value") return;
  const std::string key = json.value("key", "");
  char ecu[8];
  (void)std::snprintf(ecu, sizeof ecu, "%03X", json.value("ecu", 0));
  const std::string text = json["value"].dump();
  std::lock_guard lock(lean.mutex);
  auto* end = lean.readings.begin() + static_cast<std::ptrdiff_t>(lean.known);
  auto* found =
      std::find_if(lean.readings.begin(), end, [&](const Reading& r) { return r.key == key; });
  if (found == end) {
    if (lean.known == kCards) return;
    ++lean.known;
    found->key = key;
  }
  found->text = text;
  found->ecu = ecu;
  found->received = wall_ms();
  found->changed = true;
  lean.changed = true;
}

// One call per render with what changed since the last.
gboolean render(gpointer data) {
  auto& lean = *static_cast<Lean*>(data);
  nlohmann::json values = nlohmann::json::array();
  {
    std::lock_guard lock(lean.mutex);
    if (!lean.changed) return G_SOURCE_CONTINUE;
    lean.changed = false;
    for (std::size_t i = 0; i < lean.known; ++i) {
      Reading& r = lean.readings[i];
      if (!r.changed) continue;
      r.changed = false;
      values.push_back({i, r.text, r.ecu, r.received});
    }
  }
  const std::string script = "show(" + values.dump() + ")";
  webkit_web_view_evaluate_javascript(lean.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

gboolean rescan(gpointer data) {
  (void)static_cast<Lean*>(data)->link->send("START");
  return G_SOURCE_CONTINUE;
}

gboolean pause_scan(gpointer data) {
  (void)static_cast<Lean*>(data)->link->send("PAUSE");
  return G_SOURCE_REMOVE;
}

struct Snapshot {
  WebKitWebView* view;
  std::string path;
};

void snapshot_taken(GObject* view, GAsyncResult* result, gpointer data) {
  auto* snapshot = static_cast<Snapshot*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface != nullptr) {
    (void)cairo_surface_write_to_png(surface, snapshot->path.c_str());
    cairo_surface_destroy(surface);
  } else {
    std::cerr << "lean_window: no snapshot: " << error->message << '\n';
    g_error_free(error);
  }
}

gboolean take_snapshot(gpointer data) {
  auto* snapshot = static_cast<Snapshot*>(data);
  webkit_web_view_get_snapshot(snapshot->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshot_taken, snapshot);
  return G_SOURCE_REMOVE;
}

constexpr guint kSnapshotAfterMs = 6000;

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::string_view state = argc > 1 ? argv[1] : "live";
  const guint render_ms = argc > 2 ? static_cast<guint>(std::max(10, std::atoi(argv[2]))) : 100;
  if (state != "live" && state != "paused" && state != "idle") {
    std::cerr << "usage: lean_window live|paused|idle [render_ms] [snapshot.png]\n";
    return 2;
  }
  auto simulator = zelk::sim::Simulator::start(std::string_view{});
  if (!simulator.ok()) {
    std::cerr << "lean_window: " << simulator.error() << '\n';
    return 1;
  }
  Lean lean;
  lean.view = bench::bare_window();
  webkit_web_view_load_html(lean.view, kPage, nullptr);
  g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(lean.view)), "destroy",
                   G_CALLBACK(gtk_main_quit), nullptr);

  if (state != "idle") {
    std::optional<std::string> path;
    while (!(path = simulator.value()->plugged_path())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto link = zelk::serial::Link::open(
        *path, {[&lean](zelk::serial::ReaderEventKind kind, const std::string& text) {
                  if (kind == zelk::serial::ReaderEventKind::Line) take_line(lean, text);
                },
                [] {}});
    if (!link.ok()) {
      std::cerr << "lean_window: " << link.error() << '\n';
      return 1;
    }
    lean.link.emplace(std::move(link.value()));
    (void)lean.link->send("START");
    if (state == "paused") {
      g_timeout_add(kPauseAfterMs, pause_scan, &lean);
    } else {
      g_timeout_add(kRescanMs, rescan, &lean);
    }
    g_timeout_add(render_ms, render, &lean);
  }
  Snapshot snapshot{lean.view, argc > 3 ? argv[3] : ""};
  if (!snapshot.path.empty()) g_timeout_add(kSnapshotAfterMs, take_snapshot, &snapshot);
  gtk_main();
  lean.link.reset();
  return 0;
}
