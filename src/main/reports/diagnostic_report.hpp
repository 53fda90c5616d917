#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/files/documents_folder.hpp"
#include "main/router.hpp"

namespace zelk {

inline constexpr const char* kDiagnosticReportFamily = "diagnostic report";
inline constexpr const char* kReportsFolder = "ZelkOBD Reports";
// A report of every ECU with all its codes and a full freeze frame is a few hundred kilobytes
// at most; anything larger is no report of ours.
inline constexpr std::size_t kLongestReport = 4 * 1024 * 1024;

struct SavedReport {
  std::string json_path;
  std::string html_path;
};

// Writes the report twice under Documents / "ZelkOBD Reports", as "zelk-obd-" + nanoseconds +
// ".json" and ".html" with the same stem, each created exclusively. When the second cannot be
// written, the first is removed again: a report is saved whole or not at all.
Result<SavedReport> save_diagnostic_report(const DocumentsFolder& documents, std::string_view json,
                                           std::string_view html,
                                           std::chrono::system_clock::time_point now);

// save_diagnostic_report {report: the JSON, html: the page} → {json, html} paths.
Status install_report_commands(Router& router, const DocumentsFolder& documents);

}  // namespace zelk
