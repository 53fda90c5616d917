/*
 * Checks how recorded samples, held as one JSON line each, become CSV text. The field and row
 * writers and the time format are pinned first, then the path a line takes: SampleReader turns it
 * into SampleReadings, which go either to ReadingRows, for a row per update or derived value, or
 * to SecondRows, for a row per sample with a column per reading. Both keep state between samples,
 * so the order of calls matters: ReadingRows needs a closing finish, and SecondRows has to learn
 * the samples before its header is written.
 */
#include "main/recordings/recording_csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/recording_test_support.hpp"
#include "main/recordings/csv_row.hpp"

namespace zelk {
namespace {

using recording_testing::channel;
using recording_testing::raw_update;
using recording_testing::sample_line;
using recording_testing::value_update;

TEST(CsvRow, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string field;
    std::string written;
  };
  // Two separate rules meet here. A comma, quote, CR or LF anywhere forces quoting, with inner
  // quotes doubled, so a lone quote becomes four. A leading =, +, -, @, tab or CR also puts an
  // apostrophe in front, and such a field is quoted even when nothing else in it asks for that: +1
  // becomes "'+1". Position decides: a tab inside a text, or the = in a=b, changes nothing.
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
      // What a spreadsheet would run stays text.
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1", "\"'+1\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tcmd", "\"'\tcmd\""},
      {"\rcmd", "\"'\rcmd\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_csv_field(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
  }
}

TEST(CsvRow, NumbersAreNeverGuarded) {
  std::string out;
  // The same characters are passed twice on purpose: wrapped by CsvField::number the minus sign
  // stays bare, while a plain string counts as text and gets the apostrophe. A caller that forgets
  // the wrapper turns a negative number into text.
  append_csv_row(out, {CsvField::number("-12.5"), CsvField::number("-3597000"), "-12.5"});
  EXPECT_EQ(out, "-12.5,-3597000,\"'-12.5\"\r\n");
}

TEST(CsvRow, ARowIsCommaSeparatedAndEndsWithCrLf) {
  std::string out;
  // An empty field leaves nothing between its commas, not a pair of quotes. The second call
  // appends to the same string, which shows that a row brings its own line end and leaves earlier
  // rows alone.
  append_csv_row(out, {"a", "", "b,c"});
  append_csv_row(out, {"only"});
  EXPECT_EQ(out, "a,,\"b,c\"\r\nonly\r\n");
}

TEST(IsoTime, MillisecondsBecomeUtcWithMilliseconds) {
  struct Case {
    std::int64_t ms;
    std::optional<std::string> text;
  };
  // Times before 1970 round down, not toward zero: -1 is the last millisecond of 1969. The range
  // covers the years that fit four digits, 0000 to 9999, with both end points included; one
  // millisecond beyond either end gives nullopt instead of a longer or signed year.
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

// The rows of samples read in turn, every reading.
std::string reading_rows(const std::vector<std::string>& lines) {
  ReadingRows rows;
  std::string out;
  SampleReader reader;
  for (const std::string& line : lines) {
    const SampleReadings* readings = reader.read(line);
    EXPECT_TRUE(readings) << line;
    // EXPECT_TRUE records a failure and carries on, so this check is what keeps a refused line
    // from being dereferenced.
    if (readings) rows.add(*readings, out);
  }
  // Rows can still be held back after the last add, because a later sample may bring an earlier
  // time. Without this call they would be missing from the text.
  rows.finish(out);
  return out;
}

std::string second_rows(const std::vector<std::string>& lines) {
  SecondRows rows;
  SampleReader reader;
  // A first pass over all the lines collects the columns, since a reading may first turn up in a
  // late sample and the header stands above all rows. The second pass below writes the rows
  // against that fixed set.
  for (const std::string& line : lines) EXPECT_TRUE(rows.learn(*reader.read(line)));
  std::string out;
  rows.append_header(out);
  for (const std::string& line : lines) rows.append_row(*reader.read(line), out);
  return out;
}

TEST(ReadingRows, EveryUpdateInTimeOrderAcrossTheSampleBoundary) {
  Json coolant = channel(0x7E9, 5, "coolant_sensor", 87.5, 1797366664100);
  coolant["name"] = "Coolant, \"engine\"";
  coolant["unit"] = "°C";
  // The channel's own time, 664900, has no row in the expected text: for a reading that is not
  // derived, the rows come from the updates, and the channel supplies details such as its name and
  // unit.
  const Json rpm = channel(0x7E8, 12, "rpm", 820, 1797366664900);
  // The interface's clock stepped: the second sample's first update is stamped before the last
  // one of the first sample.
  const std::string first =
      sample_line(1797366665000, {coolant, rpm}, "dev-1",
                  {value_update(0x7E8, 12, "rpm", 800, 1797366664100),
                   value_update(0x7E9, 5, "coolant_sensor", 87.5, 1797366664100, "°C"),
                   value_update(0x7E8, 12, "rpm", 820, 1797366664950)});
  // 664940 falls before the 664950 already read from the first sample, so its row has to come out
  // ahead of that one. In the raw reply 415C7B, 41 5C answers PID 5C and the data byte 7B is 123,
  // less 40 gives 83 °C.
  const std::string second = sample_line(1797366666000, {coolant, rpm}, "dev-1",
                                         {value_update(0x7E8, 12, "rpm", 830, 1797366664940),
                                          raw_update(0x7E8, 0x5C, "415C7B", 1797366665500)});
  EXPECT_EQ(
      reading_rows({first, second}),
      "2026-12-15T20:31:04.100Z,1797366664100,7E8,0C,rpm,Engine speed,rpm,800,,obd\r\n"
      "2026-12-15T20:31:04.100Z,1797366664100,7E9,05,coolant_sensor,\"Coolant, \"\"engine\"\"\","
      "°C,87.5,,obd\r\n"
      "2026-12-15T20:31:04.940Z,1797366664940,7E8,0C,rpm,Engine speed,rpm,830,,obd\r\n"
      "2026-12-15T20:31:04.950Z,1797366664950,7E8,0C,rpm,Engine speed,rpm,820,,obd\r\n"
      "2026-12-15T20:31:05.500Z,1797366665500,7E8,5C,oil,Oil temperature,°C,83,415C7B,obd\r\n");
}

// A raw reply is decoded where its PID has a standard formula, its hex kept beside the number;
// one that cannot be decoded is still named by its PID. A standard reading goes by its PID's
// standard name whatever the device called it; another whose reading the sample does not hold
// is named as it was last.
TEST(ReadingRows, EveryRowIsNamedAndItsValueIsANumber) {
  struct Case {
    std::vector<std::string> lines;
    std::string rows;
  };
  // Two devices rename PID 0C. Under the standard key rpm the name Motor speed is dropped for
  // Engine speed; under maker_rpm, which is not the standard key, Crank speed is kept and
  // remembered for the next sample, whose channel list is empty.
  Json named = channel(0x7E8, 12, "rpm", 800, 900);
  named["name"] = "Motor speed";
  Json maker = channel(0x7E8, 12, "maker_rpm", 800, 900);
  maker["name"] = "Crank speed";
  // Worked values: 411F0053 carries 0x0053, so 83 s; 410C1AF8 carries 0x1AF8 = 6904, a quarter of
  // which is 1726 rpm. Where decoding fails, the key, unit and value stay empty but the row is
  // still written with its raw hex, so no reply is lost. The samples that hold channels without
  // updates add no row and serve to teach a name.
  const std::vector<Case> cases = {
      {{sample_line(1000, {}, "dev-1", {raw_update(0x7E8, 0x1F, "411F0053", 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,1F,runtime,Run time since engine "
       "start,s,83,411F0053,obd\r\n"},
      {{sample_line(1000, {}, "dev-1", {raw_update(0x7E8, 0x0C, "410C1AF8", 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,0C,rpm,Engine speed,rpm,1726,410C1AF8,obd\r\n"},
      {{sample_line(1000, {}, "dev-1", {raw_update(0x7E8, 0xC5, "41C50200", 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,C5,,PID C5,,,41C50200,obd\r\n"},
      // A reply that answers another PID, or is cut short, is not decoded as this one.
      {{sample_line(1000, {}, "dev-1", {raw_update(0x7E8, 0x0C, "410D1AF8", 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,0C,,PID 0C,,,410D1AF8,obd\r\n"},
      {{sample_line(1000, {}, "dev-1", {raw_update(0x7E8, 0x0C, "410C1A", 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,0C,,PID 0C,,,410C1A,obd\r\n"},
      {{sample_line(1000, {}, "dev-1", {value_update(0x7E8, 13, "speed", 40, 900, "km/h")})},
       "1970-01-01T00:00:00.900Z,900,7E8,0D,speed,Vehicle speed,km/h,40,,obd\r\n"},
      {{sample_line(1000, {named}),
        sample_line(2000, {}, "dev-1", {value_update(0x7E8, 12, "rpm", 810, 1900)})},
       "1970-01-01T00:00:01.900Z,1900,7E8,0C,rpm,Engine speed,rpm,810,,obd\r\n"},
      {{sample_line(1000, {named}, "dev-1", {value_update(0x7E8, 12, "rpm", 800, 900)})},
       "1970-01-01T00:00:00.900Z,900,7E8,0C,rpm,Engine speed,rpm,800,,obd\r\n"},
      {{sample_line(1000, {maker}),
        sample_line(2000, {}, "dev-1", {value_update(0x7E8, 12, "maker_rpm", 810, 1900)})},
       "1970-01-01T00:00:01.900Z,1900,7E8,0C,maker_rpm,Crank speed,rpm,810,,obd\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(reading_rows(c.lines), c.rows) << c.lines.back();
}

TEST(ReadingRows, ADerivedReadingIsWrittenOnceInTheSecondItCameIn) {
  // A derived reading arrives as a channel without an update, so its row is made from the channel
  // itself. It has no PID, which leaves that column empty, and its source is written as derived
  // instead of obd.
  Json flow = channel(0x7E8, 0, "fuel_flow", 2.5, 1797366664500);
  flow.erase("pid");
  flow["derived"] = true;
  flow["unit"] = "L/h";
  flow["name"] = "Fuel flow";
  // The second sample still holds the same value from the second before: no new row.
  EXPECT_EQ(reading_rows({sample_line(1797366665000, {flow}), sample_line(1797366666000, {flow})}),
            "2026-12-15T20:31:04.500Z,1797366664500,7E8,,fuel_flow,Fuel flow,L/h,2.5,,derived\r\n");
}

TEST(ReadingRows, ACustomReadingIsAColumnOfItsOwnWithoutAStandardPid) {
  // 257 does not fit the one-byte PID range that other readings are held to, yet it is accepted
  // for a custom reading, and the PID column is left empty instead of showing it.
  Json gearbox = channel(0x7E9, 257, "custom_gearbox", 50, 900);
  gearbox["custom"] = {{"header", 0x7E1}, {"request", "221154"}, {"formula", "A-40"}};
  gearbox["name"] = "Gearbox oil temperature";
  gearbox["unit"] = "°C";
  Json later = value_update(0x7E9, 257, "custom_gearbox", 52, 1900, "°C");
  // In an update the custom mark is a plain true, whereas the channel carries an object with the
  // request and formula. The name comes from the channel in the first sample.
  later["custom"] = true;
  EXPECT_EQ(
      reading_rows({sample_line(1000, {gearbox}), sample_line(2000, {}, "dev-1", {later})}),
      "1970-01-01T00:00:01.900Z,1900,7E9,,custom_gearbox,Gearbox oil temperature,°C,52,,obd\r\n");
}

// A device's texts that a spreadsheet would run stay text; a negative value and time stay numbers.
TEST(ReadingRows, DeviceTextsThatReadAsFormulasStayText) {
  const std::string key = "=cmd|' /C calc'!A0";
  Json ch = channel(0x7E8, 12, key, -40, -3597000);
  ch["name"] = "=HYPERLINK(\"http://x\")";
  ch["unit"] = "@unit";
  // Key, name and unit each come from the device and each get the guard. The value -40 and the
  // time -3597000 start with a minus too but are written as numbers. That time is 59 min 57 s
  // before 1970, hence 23:00:03.
  EXPECT_EQ(reading_rows({sample_line(-3597000, {ch}, "dev-1",
                                      {value_update(0x7E8, 12, key, -40, -3597000, "@unit")})}),
            "1969-12-31T23:00:03.000Z,-3597000,7E8,0C,\"'=cmd|' /C calc'!A0\","
            "\"'=HYPERLINK(\"\"http://x\"\")\",\"'@unit\",-40,,obd\r\n");
}

TEST(ReadingRows, ValuesKeepTheirNumberAndNullIsEmpty) {
  struct Case {
    Json value;
    std::string field;
  };
  // The largest unsigned 64-bit integer must come out digit for digit; passing it through a double
  // would round it up to ...616. A whole-valued double loses its fraction, so 2.0 is written as 2.
  // A null value empties the field but keeps the row.
  const std::vector<Case> cases = {
      {Json(0.1), "0.1"},   {Json(-3), "-3"},
      {Json(1e21), "1e21"}, {Json(2.0), "2"},
      {Json(nullptr), ""},  {Json(18446744073709551615u), "18446744073709551615"},
  };
  for (const Case& c : cases) {
    Json update = value_update(0x7E8, 12, "rpm", 0, 1000);
    update["value"] = c.value;
    EXPECT_EQ(reading_rows({sample_line(1000, {}, "dev-1", {update})}),
              "1970-01-01T00:00:01.000Z,1000,7E8,0C,rpm,Engine speed,rpm," + c.field + ",,obd\r\n")
        << c.value;
  }
}

TEST(SampleReadings, ASampleOfTheWrongShapeIsNotRead) {
  const Json good = channel(0x7E8, 12, "rpm", 800, 1000);
  const auto with = [&good](const char* key, const Json& value) {
    Json changed = good;
    changed[key] = value;
    // The good channel goes in beside the altered one, so the case also shows that one bad channel
    // refuses the whole sample instead of being skipped.
    return Json::parse(sample_line(1000, {good, changed}));
  };
  const auto update_with = [](const char* key, const Json& value) {
    Json changed = value_update(0x7E8, 12, "rpm", 800, 1000);
    changed[key] = value;
    return Json::parse(sample_line(1000, {}, "dev-1", {changed}));
  };
  // The time is removed from the channel and from the sample around it, so that the line has none
  // left at either level.
  const auto without_time = [&good] {
    Json changed = good;
    changed.erase("timestamp_ms");
    Json sample = Json::parse(sample_line(1000, {changed}));
    sample.erase("timestamp_ms");
    return sample;
  };
  // Types are checked strictly, with no conversion: "800" is not taken as a number, nor 1.5 cut
  // down to a PID. The limits are tight as well: 256 is the first value beyond one byte, and
  // 253402300800000 is the first millisecond past the year 9999.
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
      {"an update without a time", update_with("timestamp_ms", nullptr)},
      {"an update with a text value", update_with("value", "800")},
      {"an update with a number for its data", update_with("data", 65)},
  };
  SampleReader reader;
  for (const auto& [what, sample] : cases) {
    EXPECT_EQ(sample_readings(sample), std::nullopt) << what;
    // The same sample is tried again as text, because the reader has its own path for that. It
    // reports a refusal as a null pointer, where sample_readings gives nullopt.
    EXPECT_EQ(reader.read(sample.dump()), nullptr) << what;
  }
}

// The quick reader takes the common form and hands the rest to the full parser: both read a
// line alike.
TEST(SampleReader, ReadsEveryLineAsTheFullParserDoes) {
  const auto line_with = [](const Json& value) {
    Json update = value_update(0x7E8, 12, "rpm", 0, 1000);
    update["value"] = value;
    return sample_line(1000, {}, "dev-1", {update});
  };
  // The raw strings hold spellings that dumping a Json value would not produce, such as an integer
  // -0, a 24-digit integer, 1E2, a repeated key, a number too large for a double, or text after
  // the closing brace. The smallest 64-bit integer is written as a subtraction because its
  // positive digits do not fit a signed literal.
  const std::vector<std::string> lines = {
      line_with(Json(0.1)),
      line_with(Json(-0.0)),
      line_with(Json(18446744073709551615u)),
      line_with(Json(-9223372036854775807 - 1)),
      line_with(Json(1e300)),
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":-0}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":123456789012345678901234}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":1E2}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":1}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":1,"value":2}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1000,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":1e999}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[{"timestamp_ms":1e3,"ecu":2024,"pid":12,"key":"rpm","unit":"rpm","value":1}]}}})",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[]}}} trailing)",
      R"({"timestamp_ms":1000,"extras":{"obd":{"channels":[],"updates":[],}}})",
  };
  for (const std::string& line : lines) {
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception, so malformed lines can be compared like the others.
    const Json tree = Json::parse(line, nullptr, false);
    const auto full = tree.is_discarded() ? std::nullopt : sample_readings(tree);
    // The expected text is taken from the full parser, not written down here. The test therefore
    // demands agreement between the two readers, whatever the result for a line may be.
    std::string expected;
    if (full) {
      ReadingRows rows;
      rows.add(*full, expected);
      rows.finish(expected);
    }
    // The reader and both ReadingRows are new for each line, so nothing remembered from an earlier
    // one can hide a difference.
    SampleReader reader;
    const SampleReadings* quick = reader.read(line);
    // Stops at the first line that one side accepts and the other refuses; comparing rows after
    // that would say little.
    ASSERT_EQ(quick != nullptr, full.has_value()) << line;
    std::string got;
    if (quick != nullptr) {
      ReadingRows rows;
      rows.add(*quick, got);
      rows.finish(got);
    }
    EXPECT_EQ(got, expected) << line;
  }
}

TEST(SecondRows, OneColumnPerReadingAndAGapWhereASecondHadNoValue) {
  Json rpm = channel(0x7E8, 12, "rpm", 800, 999);
  rpm["name"] = "Engine speed";
  Json coolant = channel(0x7E8, 5, "coolant", 88, 1500);
  coolant["name"] = "Coolant";
  coolant["unit"] = "°C";
  Json rpm_other_ecu = rpm;
  rpm_other_ecu["ecu"] = 0x7E9;
  rpm_other_ecu["timestamp_ms"] = 1999;
  // rpm keeps its value of the first second in the second: the second second has none of its own.
  EXPECT_EQ(second_rows({sample_line(1000, {rpm}), sample_line(2000, {rpm, coolant, rpm_other_ecu}),
                         sample_line(3000, {coolant})}),
            "time,Engine speed (rpm),Coolant (°C),Engine speed (rpm) 7E9\r\n"
            "1970-01-01T00:00:01.000Z,800,,\r\n"
            "1970-01-01T00:00:02.000Z,,88,800\r\n"
            "1970-01-01T00:00:03.000Z,,,\r\n");
}

TEST(CsvRow, TextASpreadsheetWouldRunStaysText) {
  struct Case {
    std::string field;
    std::string written;
  };
  // CsvField::value decides by content, unlike the number wrapper: -12.5 and -1e21 read as whole
  // numbers in text form and stay bare, while a lone minus, or a minus followed by a command, is
  // guarded as text.
  const std::vector<Case> cases = {
      {"=1+1", "\"'=1+1\""},
      {"+cmd", "\"'+cmd\""},
      {"-cmd|' /C calc'!A0", "\"'-cmd|' /C calc'!A0\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tlead", "\"'\tlead\""},
      {"\rlead", "\"'\rlead\""},
      {"=\"quoted\"", "\"'=\"\"quoted\"\"\""},
      {"-12.5", "-12.5"},
      {"-3", "-3"},
      {"-1e21", "-1e21"},
      {"-", "\"'-\""},
      {"a=b", "a=b"},
  };
  // As a recorded value is written: a number stays a number, anything else is a text.
  for (const Case& c : cases) {
    std::string out;
    append_csv_field(out, CsvField::value(c.field));
    EXPECT_EQ(out, c.written) << c.field;
  }
}

}  // namespace
}  // namespace zelk
