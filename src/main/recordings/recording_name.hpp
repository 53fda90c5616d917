#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Whether `name` is a bare recording file name as the program creates them: "zelk-obd-" + a
// nanosecond count without leading zeros + ".ndjson". Nothing else passes, so a name that
// passes can hold no separator and no "..", and cannot leave the recordings folder.
bool is_recording_name(std::string_view name);

// The failure for a name that is not of that form.
std::string not_a_recording_text(std::string_view name);

}  // namespace zelk
