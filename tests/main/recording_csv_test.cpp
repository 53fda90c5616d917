#include "main/recording_csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/csv_row.hpp"
#include "main/recording_test_support.hpp"

namespace zelk {
namespace {

using recording_testing::channel;
using recording_testing::sample_line;

TEST(CsvRow, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string field;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"rpm", "rpm"},
      {"Engine speed", "Engine speed"},
      {" padded ", " padded "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"°C · ünïcödé", "°C · ünïcödé"},
      {"semi;colon\ttab", "semi;colon\ttab"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_csv_field(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
  }
}

TEST(CsvRow, ARowIsCommaSeparatedAndEndsWithCrLf) {
  std::string out;
  append_csv_row(out, {"a", "", "b,c"});
  append_csv_row(out, {"only"});
  EXPECT_EQ(out, "a,,\"b,c\"\r\nonly\r\n");
}

TEST(IsoTime, MillisecondsBecomeUtcWithMilliseconds) {
  struct Case {
    std::int64_t ms;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797366665123, "2026-12-15T20:31:05.123Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, std::nullopt},
      {-62167219200001, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_utc_millis(c.ms), c.text) << c.ms;
}

TEST(ChannelRows, OneRowPerChannelInOrder) {
  Json named = channel(0x7E9, 5, "coolant", 87.5, 1797366665123);
  named["name"] = "Coolant, \"engine\"";
  named["unit"] = "°C";
  Json whole = channel(0x7E8, 12, "rpm", 812, 1797366665000);
  whole.erase("timestamp_ms");  // no time of its own: the sample's
  const Json sample = Json::parse(sample_line(1797366666000, {named, whole}));
  std::string out;
  EXPECT_EQ(append_channel_rows(sample, out), 2u);
  EXPECT_EQ(out,
            "2026-12-15T20:31:05.123Z,1797366665123,7E9,05,coolant,\"Coolant, \"\"engine\"\"\","
            "°C,87.5,obd\r\n"
            "2026-12-15T20:31:06.000Z,1797366666000,7E8,0C,rpm,rpm,rpm,812,obd\r\n");
}

TEST(ChannelRows, AComputedChannelHasNoPidAndADerivedSource) {
  Json economy = channel(0x7E8, 0, "economy", 6.5, 1000);
  economy.erase("pid");
  economy["derived"] = true;
  Json marked_off = channel(0x7E8, 13, "speed", 50, 1000);
  marked_off["derived"] = false;
  std::string out;
  EXPECT_EQ(append_channel_rows(Json::parse(sample_line(1000, {economy, marked_off})), out), 2u);
  EXPECT_EQ(out,
            "1970-01-01T00:00:01.000Z,1000,7E8,,economy,economy,rpm,6.5,derived\r\n"
            "1970-01-01T00:00:01.000Z,1000,7E8,0D,speed,speed,rpm,50,obd\r\n");
}

TEST(ChannelRows, ValuesKeepTheirNumberAndNullIsEmpty) {
  struct Case {
    Json value;
    std::string field;
  };
  const std::vector<Case> cases = {
      {Json(0.1), "0.1"},   {Json(-3), "-3"},
      {Json(1e21), "1e21"}, {Json(2.0), "2"},
      {Json(nullptr), ""},  {Json(18446744073709551615u), "18446744073709551615"},
  };
  for (const Case& c : cases) {
    Json ch = channel(0x7E8, 12, "rpm", 0, 1000);
    ch["value"] = c.value;
    std::string out;
    ASSERT_EQ(append_channel_rows(Json::parse(sample_line(1000, {ch})), out), 1u) << c.value;
    EXPECT_EQ(out, "1970-01-01T00:00:01.000Z,1000,7E8,0C,rpm,rpm,rpm," + c.field + ",obd\r\n")
        << c.value;
  }
}

TEST(ChannelRows, ASampleOfTheWrongShapeGivesNoRowAtAll) {
  const Json good = channel(0x7E8, 12, "rpm", 800, 1000);
  const auto with = [&good](const char* key, const Json& value) {
    Json changed = good;
    changed[key] = value;
    return Json::parse(sample_line(1000, {good, changed}));
  };
  const auto without_time = [&good] {
    Json changed = good;
    changed.erase("timestamp_ms");
    Json sample = Json::parse(sample_line(1000, {changed}));
    sample.erase("timestamp_ms");
    return sample;
  };
  const std::vector<std::pair<const char*, Json>> cases = {
      {"an array", Json::array()},
      {"no extras", Json{{"timestamp_ms", 1}}},
      {"channels not a list", Json{{"extras", {{"obd", {{"channels", 5}}}}}}},
      {"a channel not an object", Json::parse(sample_line(1000, {Json(3)}))},
      {"a text ECU", with("ecu", "7E8")},
      {"a negative ECU", with("ecu", -1)},
      {"a PID over 255", with("pid", 256)},
      {"a fractional PID", with("pid", 1.5)},
      {"a number key", with("key", 1)},
      {"no name", with("name", nullptr)},
      {"a text value", with("value", "800")},
      {"a fractional time", with("timestamp_ms", 1.5)},
      {"a time past 9999", with("timestamp_ms", 253402300800000)},
      {"no time at all", without_time()},
  };
  for (const auto& [what, sample] : cases) {
    std::string out = "kept";
    EXPECT_EQ(append_channel_rows(sample, out), std::nullopt) << what;
    EXPECT_EQ(out, "kept") << what;
  }
}

TEST(ChannelRows, ASampleWithNoChannelsGivesNoRows) {
  std::string out;
  EXPECT_EQ(append_channel_rows(Json::parse(sample_line(1000)), out), 0u);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zelk
