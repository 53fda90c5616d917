#pragma once

namespace zelk {

// The CAN response identifiers an engine control unit answers on (11-bit, 500 kbit/s).
inline constexpr unsigned kFirstEcuId = 0x7E8;
inline constexpr unsigned kLastEcuId = 0x7EF;

// The engine's own, the first of them: the ECU that answers when one speaks for the car.
inline constexpr int kEngineEcu = static_cast<int>(kFirstEcuId);

constexpr bool is_ecu_id(unsigned id) { return id >= kFirstEcuId && id <= kLastEcuId; }

}  // namespace zelk
