#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zelk::obd {

// Mode 01 reads the current data; Mode 02 the same PIDs as a freeze frame stored with a code.
inline constexpr std::uint8_t kCurrentData = 0x01;
inline constexpr std::uint8_t kFreezeFrame = 0x02;

// The PIDs read for what they say beyond a reading: the monitors' status since the codes were
// cleared and in this drive cycle, the code that stored a freeze frame, and whether the engine
// turns. Engine and vehicle speed are the PIDs the interface asks at its fast rate.
inline constexpr std::uint8_t kStatusPid = 0x01;
inline constexpr std::uint8_t kFreezeCodePid = 0x02;
inline constexpr std::uint8_t kEngineSpeedPid = 0x0C;
inline constexpr std::uint8_t kVehicleSpeedPid = 0x0D;
inline constexpr std::uint8_t kDriveCyclePid = 0x41;

// What a decoded reading of one Mode 01 PID is called and how far its decoder reaches.
struct PidDecoder {
  std::uint8_t pid;
  std::string_view key;
  std::string_view name;
  std::string_view unit;
  double min;
  double max;
};

// The decoder for a PID, or nothing for PIDs that are only passed on raw.
std::optional<PidDecoder> decoder_for(std::uint8_t pid);

// How many data bytes follow "41 <PID>" in a reply, for the PIDs whose length is known; multi-PID
// replies can only be split where every PID's length is known.
std::optional<std::size_t> data_length(std::uint8_t pid);

// The standard Mode 01 formula applied to the data bytes; nothing for raw-only PIDs or short data.
std::optional<double> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data);

}  // namespace zelk::obd
