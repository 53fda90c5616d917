/*
 * Compares the JSON lines for diagnostic results with full literals, covering monitors, codes,
 * freeze frames, vehicle info, clearing and the end of a request. Numbers are written in decimal
 * and raw bytes as hex text, while lists stay arrays even when empty.
 */
#include "obd/diagnostic_messages.hpp"

#include <gtest/gtest.h>

namespace zelk::obd {
namespace {

TEST(DiagnosticMessages, OneLineEachInTheShapeThePageValidates) {
  // Copied out of the optional, so this relies on PID 0x0C having a decoder. The freeze reading
  // takes its key, name and unit from it, but not the limits that a value line carries.
  const PidDecoder rpm = *decoder_for(0x0C);
  struct Case {
    std::string line;
    const char* expected;
  };
  // An empty code list still writes "codes":[], which tells a reply without codes from no reply.
  // Vehicle info works the other way: each case sets one or two fields, and the unset ones leave
  // no key.
  const Case cases[] = {
      {monitors_line(5, 0x7E8, 0x01, {0x83, 0x07, 0x65, 0x00}),
       R"({"v":1,"type":"monitors","ts_ms":5,"ecu":2024,"pid":1,"data":"83076500"})"},
      {codes_line(5, 0x7E9, 0x0A, {"P0420", "U0100"}),
       R"({"v":1,"type":"codes","ts_ms":5,"ecu":2025,"service":10,"codes":["P0420","U0100"]})"},
      {codes_line(5, 0x7E8, 0x03, {}),
       R"({"v":1,"type":"codes","ts_ms":5,"ecu":2024,"service":3,"codes":[]})"},
      {freeze_line(5, 0x7E8, 0, "P0301", {{rpm, 812.25}}),
       R"({"v":1,"type":"freeze","ts_ms":5,"ecu":2024,"frame":0,"code":"P0301","readings":[{"pid":12,"key":"rpm","name":"Engine speed","unit":"rpm","value":812.25}]})"},
      {vehicle_info_line(5, 0x7E8, {.vin = "1M8GDM9AXKP042788"}),
       R"({"v":1,"type":"vehicle_info","ts_ms":5,"ecu":2024,"vin":"1M8GDM9AXKP042788"})"},
      {vehicle_info_line(5, 0x7E8, {.calibration_ids = std::vector<std::string>{"JMB*36761500"}}),
       R"({"v":1,"type":"vehicle_info","ts_ms":5,"ecu":2024,"calibration_ids":["JMB*36761500"]})"},
      {vehicle_info_line(5, 0x7E8,
                         {.calibration_numbers = std::vector<std::string>{"1A2B3C4D"},
                          .ecu_name = "ECM-EngineControl"}),
       R"({"v":1,"type":"vehicle_info","ts_ms":5,"ecu":2024,"calibration_numbers":["1A2B3C4D"],"ecu_name":"ECM-EngineControl"})"},
      {cleared_line(5, 0x7EF), R"({"v":1,"type":"cleared","ts_ms":5,"ecu":2031})"},
      {diag_end_line(5, "clear", 2),
       R"({"v":1,"type":"diag_end","ts_ms":5,"request":"clear","dropped":2})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace zelk::obd
