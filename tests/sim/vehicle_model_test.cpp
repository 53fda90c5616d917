/*
 * Samples the vehicle model at chosen times and checks the shape of what it returns: a parked
 * idle, the warm-up, the drive cycle and repeatability. A model is built from a seed and a flag
 * for driving, and at() takes milliseconds since the start. The samples come from const models, so
 * the order of the calls does not matter.
 */
#include "sim/vehicle_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelk::sim {
namespace {

constexpr std::int64_t kMinute = 60000;

TEST(VehicleModel, IdlesParkedAroundEightHundredWithOccasionalBlips) {
  for (const std::uint64_t seed : {1u, 2u, 42u}) {
    const VehicleModel car(seed, false);
    int samples = 0;
    int near_idle = 0;
    double top = 0;
    // Ten minutes in steps of 100 ms give 6000 samples, so more than 5400 must lie near idle. The
    // rest leaves room for the blips, which may raise the speed but never drop it below 750.
    for (std::int64_t t = 0; t < 10 * kMinute; t += 100) {
      const VehicleState s = car.at(t);
      ++samples;
      near_idle += s.rpm >= 750 && s.rpm <= 850;
      top = std::max(top, s.rpm);
      ASSERT_GE(s.rpm, 750) << t;
      ASSERT_EQ(s.speed_kmh, 0) << t;
      ASSERT_NEAR(s.voltage_v, 14.1, 0.1) << t;
    }
    EXPECT_GT(near_idle, samples * 9 / 10) << seed;
    EXPECT_GT(top, 1500) << "throttle blips happen, seed " << seed;
  }
}

TEST(VehicleModel, WarmsFromAmbientTowardsNinetyOverAFewMinutes) {
  const VehicleModel car(3, false);
  const VehicleState cold = car.at(0);
  EXPECT_GE(cold.ambient_c, 12);
  EXPECT_LE(cold.ambient_c, 24);
  EXPECT_DOUBLE_EQ(cold.coolant_c, cold.ambient_c);
  EXPECT_DOUBLE_EQ(cold.oil_c, cold.ambient_c);
  EXPECT_LT(car.at(kMinute).coolant_c, 75);
  EXPECT_GE(car.at(6 * kMinute).coolant_c, 85);
  double previous = cold.coolant_c;
  // Starts again at 0, where the temperature equals `previous`, so the comparison has to allow
  // equality.
  for (std::int64_t t = 0; t <= 20 * kMinute; t += 5000) {
    const VehicleState s = car.at(t);
    EXPECT_GE(s.coolant_c, previous);
    EXPECT_LE(s.coolant_c, 90);
    EXPECT_LE(s.oil_c, s.coolant_c) << "oil lags the coolant";
    previous = s.coolant_c;
  }
}

TEST(VehicleModel, DriveCycleAcceleratesCruisesAndStops) {
  const VehicleModel car(1, true);
  double top = 0;
  double last_odometer = car.at(0).odometer_km;
  bool stopped = false;
  for (std::int64_t t = 0; t < 4 * kMinute; t += 250) {
    const VehicleState s = car.at(t);
    top = std::max(top, s.speed_kmh);
    // The first minute is left out so that standing still at the start does not count as a stop.
    stopped = stopped || (t > kMinute && s.speed_kmh == 0);
    EXPECT_EQ(s.gear > 0, s.speed_kmh > 0.5) << t;
    EXPECT_GE(s.odometer_km, last_odometer);
    last_odometer = s.odometer_km;
  }
  EXPECT_GE(top, 85);
  EXPECT_TRUE(stopped);
  // The distance expected over the four minutes is 3.138 km, give or take 10 m.
  EXPECT_NEAR(car.at(4 * kMinute).odometer_km - car.at(0).odometer_km, 2 * 1.569, 0.01);
}

TEST(VehicleModel, IsAPureFunctionOfSeedAndTime) {
  const VehicleModel a(9, false);
  const VehicleModel b(9, false);
  const VehicleModel other(10, false);
  bool differs = false;
  for (std::int64_t t = 0; t < kMinute; t += 333) {
    EXPECT_EQ(a.at(t).rpm, b.at(t).rpm);
    EXPECT_EQ(a.at(t).short_trim_1_pct, b.at(t).short_trim_1_pct);
    // The seeds may agree at some moments; a single differing sample is enough.
    differs = differs || a.at(t).rpm != other.at(t).rpm;
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace zelk::sim
