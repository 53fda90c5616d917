/*
 * Covers the parsing of trouble codes and of service 0x49 vehicle information from complete,
 * reassembled replies. Codes are converted between two bytes and five characters in both
 * directions. The parsers check service, count and length before giving a result, and a reply that
 * does not fit gives an error instead of a partial list. The last test stores parsed vehicle
 * information in a struct by the PID of each reply.
 */
#include "obd/trouble_codes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "obd/vehicle_info.hpp"

namespace zelk::obd {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::string>;

TEST(TroubleCode, TwoBytesToTheFiveCharacterForm) {
  struct Case {
    std::uint8_t high, low;
    const char* code;
  };
  // The top two bits pick the letter from P, C, B and U, the next two give the first digit, and
  // the other twelve are three hex digits. For 0xA1 0x00 the bits 10 and 10 give B and 2, then 1,
  // 0 and 0 follow: B2100.
  const Case cases[] = {
      {0x03, 0x01, "P0301"}, {0x01, 0x71, "P0171"}, {0x14, 0x20, "P1420"}, {0x3F, 0xFF, "P3FFF"},
      {0x40, 0x35, "C0035"}, {0x7A, 0xBC, "C3ABC"}, {0x80, 0x01, "B0001"}, {0xA1, 0x00, "B2100"},
      {0xC1, 0x00, "U0100"}, {0xFF, 0xFF, "U3FFF"}, {0x00, 0x01, "P0001"}, {0x0A, 0x80, "P0A80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trouble_code(c.high, c.low), std::optional<std::string>(c.code)) << c.code;
    // Converting back must give the same two bytes, so the text form loses nothing.
    const auto bytes = trouble_code_bytes(c.code);
    ASSERT_TRUE(bytes) << c.code;
    EXPECT_EQ((*bytes)[0], c.high) << c.code;
    EXPECT_EQ((*bytes)[1], c.low) << c.code;
  }
  EXPECT_EQ(trouble_code(0x00, 0x00), std::nullopt) << "0x0000 is padding, no code";
}

// Only the exact upper-case form is accepted. P4301 fails because the first digit has two bits and
// so ends at 3.
TEST(TroubleCode, TextsThatAreNoCode) {
  for (const char* text : {"", "P030", "P03011", "X0301", "p0301", "P4301", "P03g1", "P030a"}) {
    EXPECT_EQ(trouble_code_bytes(text), std::nullopt) << text;
  }
}

TEST(TroubleCodes, WholeRepliesOfEachService) {
  struct Case {
    std::uint8_t service;
    Bytes reply;
    Codes codes;
  };
  // A reply starts with the service plus 0x40, then a count, then two bytes for each code. Count
  // 0x05 therefore needs 2 + 5 * 2 = 12 bytes.
  const Case cases[] = {
      {kStoredCodes, {0x43, 0x00}, {}},
      {kStoredCodes, {0x43, 0x02, 0x03, 0x01, 0x04, 0x20}, {"P0301", "P0420"}},
      {kPendingCodes, {0x47, 0x01, 0x01, 0x71}, {"P0171"}},
      {kPermanentCodes, {0x4A, 0x01, 0xC1, 0x00}, {"U0100"}},
      // More codes than one CAN frame holds, once reassembled.
      {kStoredCodes,
       {0x43, 0x05, 0x03, 0x01, 0x03, 0x02, 0x04, 0x20, 0x01, 0x71, 0x81, 0x23},
       {"P0301", "P0302", "P0420", "P0171", "B0123"}},
      // Padding pairs are counted but are no code.
      {kStoredCodes, {0x43, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00}, {"P0301"}},
  };
  for (const Case& c : cases) {
    const auto codes = parse_trouble_codes(c.service, c.reply);
    ASSERT_TRUE(codes.ok()) << codes.error();
    EXPECT_EQ(codes.value(), c.codes);
  }
}

// An error keeps a damaged reply apart from 0x43 0x00, which is a valid reply with no codes.
TEST(TroubleCodes, RepliesThatAreNeverReadInPart) {
  const Bytes replies[] = {
      {},
      {0x43},
      {0x47, 0x00},                          // another service's reply
      {0x43, 0x02, 0x03, 0x01},              // fewer codes than counted
      {0x43, 0x01, 0x03, 0x01, 0x04, 0x20},  // more
      {0x43, 0x01, 0x03},                    // half a code
  };
  for (const Bytes& reply : replies) EXPECT_FALSE(parse_trouble_codes(kStoredCodes, reply).ok());
}

Bytes ascii(const std::string& text) { return {text.begin(), text.end()}; }

// Takes the head by value, so the caller's bytes stay unchanged and calls can be nested.
Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(VehicleInfo, TheVinWithAndWithoutPadding) {
  const std::string vin = "1M8GDM9AXKP042788";
  EXPECT_EQ(parse_vin(concat({0x49, 0x02, 0x01}, ascii(vin))).value(), vin);
  // Zero bytes ahead of the VIN are dropped as padding. Other extra bytes are not: the last case
  // puts 0x31 0x0A there and must fail.
  EXPECT_EQ(parse_vin(concat({0x49, 0x02, 0x01, 0x00, 0x00}, ascii(vin))).value(), vin);
  EXPECT_FALSE(parse_vin(Bytes{0x49, 0x02, 0x01}).ok());
  EXPECT_FALSE(parse_vin(concat({0x49, 0x04, 0x01}, ascii(vin))).ok());
  EXPECT_FALSE(parse_vin(concat({0x49, 0x02, 0x01, 0x31, 0x0A}, ascii(vin))).ok());
}

TEST(VehicleInfo, CalibrationIdsOfSixteenBytesEach) {
  // Twelve characters and four zeros fill the sixteen bytes of one identifier; the zeros must not
  // reach the text.
  Bytes first = ascii("JMB*36761500");
  first.resize(16, 0);
  Bytes second = ascii("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(parse_calibration_ids(concat(concat({0x49, 0x04, 0x02}, first), second)).value(),
            (Codes{"JMB*36761500", "ABCDEFGHIJKLMNOP"}));
  // The count promises two identifiers but the bytes hold one, so not even the complete one is
  // returned.
  EXPECT_FALSE(parse_calibration_ids(concat({0x49, 0x04, 0x02}, first)).ok());
  // Zeros may only end an identifier. Here a C follows them, so the text is refused rather than
  // cut to AB.
  Bytes inner_nul = ascii("AB");
  inner_nul.resize(16, 0);
  inner_nul[5] = 'C';
  EXPECT_FALSE(parse_calibration_ids(concat({0x49, 0x04, 0x01}, inner_nul)).ok());
}

TEST(VehicleInfo, CalibrationNumbersOfFourBytesEach) {
  // Each number becomes eight upper-case hex digits with its leading zeros kept, as in 00000FF0.
  EXPECT_EQ(parse_calibration_numbers(
                Bytes{0x49, 0x06, 0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x00, 0x00, 0x0F, 0xF0})
                .value(),
            (Codes{"1A2B3C4D", "00000FF0"}));
  EXPECT_FALSE(parse_calibration_numbers(Bytes{0x49, 0x06, 0x02, 0x1A, 0x2B, 0x3C, 0x4D}).ok());
  // More bytes than its count says is no answer of this form either.
  EXPECT_FALSE(
      parse_calibration_numbers(Bytes{0x49, 0x06, 0x01, 0x1A, 0x2B, 0x3C, 0x4D, 0x00, 0x00}).ok());
}

TEST(VehicleInfo, TheEcuNameWithoutItsPadding) {
  // Builds the twenty bytes of a name: ECM and a zero, a hyphen, thirteen characters and two
  // zeros. The zero in the middle is dropped here, unlike in a calibration identifier.
  Bytes name = ascii("ECM");
  name.resize(4, 0);
  name.push_back('-');
  const Bytes full = ascii("EngineControl");
  name.insert(name.end(), full.begin(), full.end());
  name.resize(20, 0);
  EXPECT_EQ(parse_ecu_name(concat({0x49, 0x0A, 0x01}, name)).value(), "ECM-EngineControl");
  EXPECT_FALSE(parse_ecu_name(concat({0x49, 0x0A, 0x01}, ascii("ECM-Engine"))).ok()) << "short";
  // Turns the M into a control character, so the length is still right and only the content can
  // fail.
  name[2] = 0x07;
  EXPECT_FALSE(parse_ecu_name(concat({0x49, 0x0A, 0x01}, name)).ok()) << "not text";
}

TEST(VehicleInfo, AReplyIsFiledByItsPid) {
  VehicleInfo info;
  EXPECT_TRUE(take_vehicle_info(Bytes{0x49, 0x06, 0x01, 0xDE, 0xAD, 0xBE, 0xEF}, info));
  // PID 0x00 carries no vehicle information, yet it counts as handled and leaves the struct alone.
  EXPECT_TRUE(take_vehicle_info(Bytes{0x49, 0x00, 0x54, 0x40, 0x00, 0x00}, info)) << "passed over";
  // The rejected VIN must leave its field unset and the calibration numbers stored earlier intact.
  EXPECT_FALSE(take_vehicle_info(Bytes{0x49, 0x02, 0x01, 0x07}, info));
  EXPECT_EQ(info.calibration_numbers, (Codes{"DEADBEEF"}));
  EXPECT_FALSE(info.vin.has_value());
}

}  // namespace
}  // namespace zelk::obd
