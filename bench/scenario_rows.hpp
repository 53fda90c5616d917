// Rows measured in turn in one bare window: each row is set up, warmed for a moment, then the CPU
// of this process and of its web process over the seconds given is printed under its name, and
// the row is taken down before the next one; the last row ends the main loop.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <vector>

#include "process_cpu.hpp"

namespace bench {

struct ScenarioRows {
  const char* program = "";
  std::vector<const char*> names;
  guint seconds = 15;
  guint warm_ms = 2000;
  std::function<void(std::size_t)> start = [](std::size_t) {};
  std::function<void(std::size_t)> stop = [](std::size_t) {};

  // Starts the first row once the page has had `settle_ms` to load.
  void run_after(guint settle_ms) { g_timeout_add(settle_ms, start_row, this); }

 private:
  pid_t web_ = -1;
  std::size_t next_ = 0;
  CpuWindow cpu_;

  static gboolean start_row(gpointer data) {
    auto& rows = *static_cast<ScenarioRows*>(data);
    if (rows.web_ < 0) rows.web_ = web_process();
    if (rows.web_ < 0) {
      std::cerr << rows.program << ": the web process is not found\n";
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }
    rows.start(rows.next_);
    g_timeout_add(rows.warm_ms, begin_measuring, data);
    return G_SOURCE_REMOVE;
  }

  static gboolean begin_measuring(gpointer data) {
    auto& rows = *static_cast<ScenarioRows*>(data);
    rows.cpu_.begin(rows.web_);
    g_timeout_add(rows.seconds * 1000, finish_row, data);
    return G_SOURCE_REMOVE;
  }

  static gboolean finish_row(gpointer data) {
    auto& rows = *static_cast<ScenarioRows*>(data);
    rows.cpu_.print(rows.names[rows.next_], rows.web_, rows.seconds);
    rows.stop(rows.next_);
    ++rows.next_;
    if (rows.next_ == rows.names.size()) {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }
    return start_row(data);
  }
};

}  // namespace bench
