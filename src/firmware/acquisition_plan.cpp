/*
 * Gathers PIDs from two sources, the pages ECUs answer and the saved list, and builds the request
 * targets from one of them at a time. Answers to a page collect first, then page_finished() picks
 * the next page and may rebuild. A rebuild puts the two speeds in the priority list and the rest
 * in the round robin, which turn() and take_turn() walk.
 */
#include "firmware/acquisition_plan.hpp"

#include <algorithm>

#include "obd/mode01.hpp"

namespace zelk::firmware {
namespace {

using obd::kEngineSpeedPid;
using obd::kVehicleSpeedPid;

bool is_speed(std::uint8_t pid) { return pid == kEngineSpeedPid || pid == kVehicleSpeedPid; }

}  // namespace

void AcquisitionPlan::add_to_saved_list(int ecu, int page_index, std::uint32_t mask) {
  // Masks are OR-ed, so repeated calls for one page add PIDs and never remove any. A new ECU
  // starts with all masks zero; page_index must be below obd::kPageCount.
  saved_list_[ecu][static_cast<std::size_t>(page_index)] |= mask;
}

void AcquisitionPlan::discover() {
  // The target lists are left alone here and change at the next rebuild.
  discovered_.clear();
  page_to_read_ = 0;
  another_page_ = false;
}

void AcquisitionPlan::forget_discovered() {
  discovered_.clear();
  page_to_read_.reset();
  priority_.clear();
  round_robin_.clear();
}

void AcquisitionPlan::page_answered(int ecu, int page, std::uint32_t mask) {
  for (const std::uint8_t pid : obd::pids_of_mask(page, mask)) discovered_[ecu].insert(pid);
  // The lowest bit of a mask announces a further page. One ECU setting it is enough, whatever the
  // others answer.
  another_page_ = another_page_ || (mask & 1U) != 0;
}

void AcquisitionPlan::page_finished() {
  if (!page_to_read_) return;
  const int page = *page_to_read_;
  // With the flag set, page 0 leads to 32; without it, or at the last page, reading ends.
  page_to_read_ =
      another_page_ && page < obd::kLastPage ? std::optional<int>(page + 32) : std::nullopt;
  another_page_ = false;
  // Each page may add its PIDs at once: the speeds it names are asked between the later pages.
  if (each_page_ || !page_to_read_) rebuild(false);
}

void AcquisitionPlan::rebuild(bool saved) {
  std::map<int, std::set<std::uint8_t>> wanted;
  if (saved) {
    for (const auto& [ecu, masks] : saved_list_) {
      for (std::size_t index = 0; index < masks.size(); ++index) {
        for (const std::uint8_t pid : obd::pids_of_mask(static_cast<int>(index) * 32, masks[index]))
          wanted[ecu].insert(pid);
      }
    }
  }
  const auto& from = saved ? wanted : discovered_;
  priority_.clear();
  round_robin_.clear();
  if (reach_ == Reach::EachEcu) {
    // What the pages named: only the main ECU's speeds go at the fast rate; every listed speed
    // does.
    const int main_ecu = from.empty() ? -1 : from.begin()->first;
    for (const auto& [ecu, pids] : from) {
      for (const std::uint8_t pid : pids) {
        // The map is ordered, so the main ECU is the lowest: if 0x7E8 and 0x7E9 both name engine
        // speed, 0x7E9's joins the round robin unless the list is the saved one.
        const bool fast = is_speed(pid) && (saved || ecu == main_ecu);
        (fast ? priority_ : round_robin_).push_back(Target{ecu, pid});
      }
    }
  } else {
    // The set merges the ECUs' PIDs, so one named by two ECUs becomes a single target.
    std::set<std::uint8_t> pids;
    for (const auto& [ecu, listed] : from) pids.insert(listed.begin(), listed.end());
    for (const std::uint8_t pid : {kEngineSpeedPid, kVehicleSpeedPid}) {
      if (pids.count(pid) != 0) priority_.push_back(Target{kAllEcus, pid});
    }
    for (const std::uint8_t pid : pids) {
      if (!is_speed(pid)) round_robin_.push_back(Target{kAllEcus, pid});
    }
  }
  // Keeps the index valid when the list shrinks: turn 5 of a list now 4 long restarts at 0.
  if (turn_ >= round_robin_.size()) turn_ = 0;
}

const AcquisitionPlan::Target* AcquisitionPlan::turn() const {
  return round_robin_.empty() ? nullptr : &round_robin_[turn_];
}

void AcquisitionPlan::take_turn() {
  if (!round_robin_.empty()) turn_ = (turn_ + 1) % round_robin_.size();
}

std::set<int> AcquisitionPlan::ecus_for(std::uint8_t pid) const {
  std::set<int> ecus;
  for (const auto& [ecu, pids] : discovered_) {
    if (pids.count(pid) != 0) ecus.insert(ecu);
  }
  // PID 0x2F is 47, so index 1 and the page starting at 32.
  const int index = pid / 32;
  for (const auto& [ecu, masks] : saved_list_) {
    const auto armed = obd::pids_of_mask(index * 32, masks[static_cast<std::size_t>(index)]);
    if (std::find(armed.begin(), armed.end(), pid) != armed.end()) ecus.insert(ecu);
  }
  return ecus;
}

}  // namespace zelk::firmware
