#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "obd/supported_pages.hpp"

namespace zelk::firmware {

// How the interface's requests reach the ECUs.
enum class Reach {
  EachEcu,  // one request for one ECU's PID: every ECU's PIDs are asked apart
  AllEcus,  // one functional request that every ECU answers: each PID is asked once for all
};

// What the interface asks the vehicle: the supported pages still to read, the PIDs discovered or
// armed by MASK, and from them the PIDs asked at the fast rate and those asked in turn.
class AcquisitionPlan {
 public:
  // One PID to ask; `ecu` is kAllEcus for a functional request.
  struct Target {
    int ecu;
    std::uint8_t pid;
    bool operator==(const Target&) const = default;
  };
  static constexpr int kAllEcus = 0;

  // `each_page`: every page read rebuilds the targets; else only the last page of a read does.
  AcquisitionPlan(Reach reach, bool each_page) : reach_(reach), each_page_(each_page) {}

  // The saved list (CLEAR / MASK); it outlives a connection, as the interface's flash does.
  void clear_saved_list() { saved_list_.clear(); }
  void add_to_saved_list(int ecu, int page_index, std::uint32_t mask);

  // Discovery: what was found is forgotten and the pages are read again from the first.
  void discover();
  // The pages are read again without forgetting what they named.
  void reread_pages() {
    page_to_read_ = 0;
    another_page_ = false;
  }
  // No page is read (the saved list is polled, or the interface is idle).
  void stop_reading_pages() { page_to_read_.reset(); }
  // Forgets what the last connection discovered.
  void forget_discovered();
  std::optional<int> page_to_read() const { return page_to_read_; }
  // An ECU's answer to the page being read.
  void page_answered(int ecu, int page, std::uint32_t mask);
  // Every ECU has answered the page being read (or none did): on to the next one, if any named it.
  void page_finished();

  // The targets from the saved list (`saved`) or from what the pages named; the turn stays.
  void rebuild(bool saved);
  const std::vector<Target>& priority() const { return priority_; }
  const std::vector<Target>& round_robin() const { return round_robin_; }
  // The PID whose turn it is, if any is asked in turn.
  const Target* turn() const;
  void take_turn();
  void restart_turns() { turn_ = 0; }

  // The ECUs known to answer `pid`: discovered, or armed by MASK.
  std::set<int> ecus_for(std::uint8_t pid) const;

 private:
  Reach reach_;
  bool each_page_;
  std::optional<int> page_to_read_;
  bool another_page_ = false;  // an answer to the page being read names a later page
  std::map<int, std::set<std::uint8_t>> discovered_;  // ECU -> advertised data PIDs
  std::map<int, std::array<std::uint32_t, obd::kPageCount>> saved_list_;  // ECU -> page masks
  std::vector<Target> priority_;
  std::vector<Target> round_robin_;
  std::size_t turn_ = 0;
};

}  // namespace zelk::firmware
