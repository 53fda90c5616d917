/*
 * Builds JSON lines from fixed inputs and compares each with a complete literal, so a changed key
 * order, number format or omitted field fails the test. Two helpers supply a base hello and a base
 * status, which the cases then alter. The kind of counters put in a status decides which keys its
 * line carries and where they stand. ECU addresses go in as hex and come out as decimal, so 0x7E8
 * reads 2024.
 */
#include "obd/device_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zelk::obd {
namespace {

// The link and protocol fields stay unset here, and the expected line then has neither key. The
// adapter case sets both and finds them at the end of its line.
HelloInfo interface_hello() {
  return {.device = "ZelkOBD interface",
          .firmware = "1.4.2",
          .device_uuid = "lmq-00000000002a",
          .poll_interval_ms = 100,
          .priority_hz = 10};
}

// Leaves the counters unset, so each caller assigns the kind it wants before building a line.
StatusReport status(std::int64_t ts_ms, std::uint64_t requests, std::uint64_t replies) {
  return {.ts_ms = ts_ms,
          .ecu = 0x7E8,
          .requests = requests,
          .replies = replies,
          .paused = false,
          .recording = true,
          .poll_interval_ms = 100,
          .priority_hz = 10};
}

// The lines both firmwares send, byte for byte: the page, the recordings and the tests over a
// real link read them as they stand.
TEST(DeviceMessages, AreWrittenByteForByte) {
  // An unset uuid must drop its key altogether; neither null nor an empty string may take its
  // place.
  HelloInfo no_uuid = interface_hello();
  no_uuid.device_uuid.reset();
  HelloInfo adapter_hello = interface_hello();
  adapter_hello.device = "ELM327 v1.5";
  adapter_hello.firmware = "1.5";
  adapter_hello.device_uuid = "lmq-000000000001";
  adapter_hello.link = "elm327";
  adapter_hello.protocol = "ISO 15765-4 CAN 11/500";
  StatusReport interface_status = status(4200, 9, 8);
  // These counters spread over the line: frames stands before requests, the error counts follow
  // replies, and usb_dropped comes after the ble_ keys. The ble_ values are set nowhere in this
  // test, so status_line supplies them itself.
  interface_status.counters = BusCounters{.frames = 400,
                                          .tx_errors = 1,
                                          .rx_errors = 2,
                                          .bus_state = 2,
                                          .rx_missed = 3,
                                          .usb_dropped = 4};
  StatusReport adapter_status = status(5200, 12, 11);
  // The voltage is written with one decimal, so 12.345 becomes 12.3, and one_pid closes the line
  // when true.
  adapter_status.counters =
      AdapterCounters{.timeouts = 1, .link_errors = 2, .voltage_v = 12.345, .one_pid = true};
  // Pins the defaults of a report nobody has filled: time 0, ECU -1, paused, not recording. With
  // default adapter counters, voltage_v and one_pid are left out while the zero counts are still
  // written.
  StatusReport quiet_adapter{.poll_interval_ms = 100, .priority_hz = 10};
  quiet_adapter.counters = AdapterCounters{};
  // 0x1AF8 is 6904, and a quarter of that is the 1726 rpm of the value case. The obd line puts 41
  // and the PID 0C before these bytes.
  const std::array<std::uint8_t, 2> rpm = {0x1A, 0xF8};
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {hello_line(interface_hello()),
       R"({"v":1,"type":"hello","device":"ZelkOBD interface","firmware":"1.4.2",)"
       R"("device_uuid":"lmq-00000000002a","poll_interval_ms":100,"priority_hz":10})"},
      {hello_line(no_uuid),
       R"({"v":1,"type":"hello","device":"ZelkOBD interface","firmware":"1.4.2",)"
       R"("poll_interval_ms":100,"priority_hz":10})"},
      {hello_line(adapter_hello),
       R"({"v":1,"type":"hello","device":"ELM327 v1.5","firmware":"1.5",)"
       R"("device_uuid":"lmq-000000000001","poll_interval_ms":100,"priority_hz":10,)"
       R"("link":"elm327","protocol":"ISO 15765-4 CAN 11/500"})"},
      {status_line(interface_status),
       R"({"v":1,"type":"status","ts_ms":4200,"ecu":2024,"frames":400,"requests":9,"replies":8,)"
       R"("tx_errors":1,"rx_errors":2,"bus_state":2,"rx_missed":3,"paused":false,)"
       R"("recording":true,"ble_ready":true,"ble_connected":false,"ble_subscribed":false,)"
       R"("ble_sent":0,"ble_dropped":0,"usb_dropped":4,"poll_interval_ms":100,"priority_hz":10})"},
      {status_line(adapter_status),
       R"({"v":1,"type":"status","ts_ms":5200,"ecu":2024,"requests":12,"replies":11,)"
       R"("timeouts":1,"link_errors":2,"voltage_v":12.3,"paused":false,"recording":true,)"
       R"("poll_interval_ms":100,"priority_hz":10,"one_pid":true})"},
      {status_line(quiet_adapter),
       R"({"v":1,"type":"status","ts_ms":0,"ecu":-1,"requests":0,"replies":0,"timeouts":0,)"
       R"("link_errors":0,"paused":true,"recording":false,"poll_interval_ms":100,"priority_hz":10})"},
      {obd_line(4300, 0x7E8, 0x0C, rpm),
       R"({"v":1,"type":"obd","ts_ms":4300,"ecu":2024,"pid":12,"data":"410C1AF8"})"},
      {supported_line(4400, 0x7E9, 32, 0x80000001u),
       R"({"v":1,"type":"supported","ts_ms":4400,"ecu":2025,"page":32,"mask":2147483649})"},
      {value_line(4500, 0x7E8, *decoder_for(0x0C), 1726.0),
       R"({"v":1,"type":"value","ts_ms":4500,"ecu":2024,"pid":12,"key":"rpm",)"
       R"("name":"Engine speed","unit":"rpm","value":1726,"min":0,"max":16383.75})"},
      {session_line(4600, "started"), R"({"v":1,"type":"session","ts_ms":4600,"state":"started"})"},
      {error_line(4700, "Unknown command: \xFF"),
       R"({"v":1,"type":"error","ts_ms":4700,"message":"Unknown command: )"
       "\xEF\xBF\xBD"
       R"("})"},
      {negative_line(4800, 0x7EA, 0x01, 0x12),
       R"({"v":1,"type":"negative","ts_ms":4800,"ecu":2026,"service":1,"code":18})"},
  };
  // The supported case expects 2147483649, which a signed 32-bit mask could not hold. In the error
  // case the stray byte 0xFF must come out as the three UTF-8 bytes of U+FFFD; they stand in an
  // ordinary literal because a raw one would not read the escapes.
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace zelk::obd
