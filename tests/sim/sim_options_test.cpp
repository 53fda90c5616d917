/*
 * Pins down the text form of the simulator options: items separated by commas, each a bare flag or
 * a key=value pair, with percent-encoding for characters that would otherwise split the text.
 * parse_sim_options yields either a filled SimOptions or an error text, and the tests cover both
 * outcomes. Defaults are checked separately, so a changed default shows up apart from a parsing
 * fault.
 */
#include "sim/sim_options.hpp"

#include <gtest/gtest.h>

namespace zelk::sim {
namespace {

TEST(SimOptions, ParsesEveryOption) {
  const auto parsed = parse_sim_options(
      "seed=7,drive,full-speed,no-uuid,name=Bench unit,firmware=9.9%2C beta,reading-text=<b>,"
      "extra-line=%7Bjunk,error-after=2.5,error-text=Bus off,"
      "no-start-ack,ignore-poll,record-idle,can-errors,garbage,unplug=0.25,replug=1.5,scan=12,"
      "flood=1.5,new-keys,command-log=/tmp/a%2Cb.log,tcp=35000");
  // Stops the test here on a failed parse, since the lines below read the value.
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const SimOptions& o = parsed.value();
  EXPECT_EQ(o.seed, 7u);
  EXPECT_TRUE(o.drive && o.full_speed && o.no_uuid && o.no_start_ack && o.ignore_poll &&
              o.record_idle && o.can_errors && o.garbage && o.new_keys);
  EXPECT_EQ(o.name, "Bench unit");
  EXPECT_EQ(o.firmware, "9.9, beta");
  EXPECT_EQ(o.reading_text, "<b>");
  EXPECT_EQ(o.extra_line, "{junk");
  // Times are given in seconds, fractions allowed, and held in milliseconds: 2.5 becomes 2500.
  EXPECT_EQ(o.error_after_ms, 2500);
  EXPECT_EQ(o.error_text, "Bus off");
  EXPECT_EQ(o.unplug_after_ms, 250);
  EXPECT_EQ(o.replug_after_ms, 1500);
  EXPECT_EQ(o.scan_ms, 12000);
  EXPECT_EQ(o.flood_after_ms, 1500);
  EXPECT_EQ(o.command_log, "/tmp/a,b.log");
  EXPECT_EQ(o.tcp_port, 35000);
}

TEST(SimOptions, EmptyTextGivesTheHealthyDefaults) {
  // Empty items between commas are skipped, not reported as unknown options.
  for (const char* text : {"", ",", ",,"}) {
    const auto parsed = parse_sim_options(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value().scan_ms, 60000);
    // Unset delays stay empty instead of becoming 0, so "not asked for" can be told from "at
    // once".
    EXPECT_FALSE(parsed.value().error_after_ms.has_value());
    EXPECT_FALSE(parsed.value().unplug_after_ms.has_value());
    EXPECT_FALSE(parsed.value().replug_after_ms.has_value());
    EXPECT_FALSE(parsed.value().no_uuid);
  }
}

TEST(SimOptions, TextValuesCarryAnyCharacterThroughPercentEncoding) {
  struct Case {
    const char* text;
    const char* name;
  };
  // The value starts after the first equals sign, so later ones belong to it, as in the first row.
  // Decoding is done once: %25d gives %d, which is not decoded again. Hex digits may be in either
  // case, and an empty name is accepted.
  const Case cases[] = {
      {"name=<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"},
      {"name=a%2Cb%3Dc%25d", "a,b=c%d"},
      {"name=%e2%80%9cq%E2%80%9D", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"name=", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_sim_options(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.value().name, c.name);
  }
}

TEST(SimOptions, RejectsWhatItDoesNotKnowWithAClearText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // One bad item fails the whole text, even after a good one, and option names are case-sensitive.
  // Invalid values are quoted after decoding, so %0A shows up as a real line break. Numbers must
  // be used up to their last character (7x fails) and be finite and within range: 65536 is one
  // above the highest TCP port.
  const Case cases[] = {
      {"bogus", "Unknown simulator option: bogus"},
      {"seed=1,Drive", "Unknown simulator option: Drive"},
      {"seed", "Simulator option seed needs a value"},
      {"drive=1", "Simulator option drive takes no value"},
      {"seed=-1", "Invalid value for simulator option seed: -1"},
      {"seed=7x", "Invalid value for simulator option seed: 7x"},
      {"unplug=", "Invalid value for simulator option unplug: "},
      {"unplug=-2", "Invalid value for simulator option unplug: -2"},
      {"replug=x", "Invalid value for simulator option replug: x"},
      {"extra-line=a%0Ab", "Invalid value for simulator option extra-line: a\nb"},
      {"scan=0", "Invalid value for simulator option scan: 0"},
      {"tcp=65536", "Invalid value for simulator option tcp: 65536"},
      {"scan=inf", "Invalid value for simulator option scan: inf"},
      {"error-after=1e9", "Invalid value for simulator option error-after: 1e9"},
      {"name=50%", "Invalid percent-encoding in simulator options: %"},
      {"name=%zz", "Invalid percent-encoding in simulator options: %zz"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_sim_options(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace zelk::sim
