// The build computes a * b + c as two rounded operations on every processor: a fused
// multiply-add (which ARM cores have, and GCC would use there by default) rounds once and
// gives other floats than x86-64, so a run, the mixer or the road would part ways.
#include <gtest/gtest.h>

namespace {

// Read through volatile so that nothing is folded at compile time.
float Load(volatile float& v) { return v; }

TEST(FloatContraction, AMultiplyAndAnAddRoundTwice) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the product rounds to 1 + 2^-11 (a tie, to even),
  // so the sum with -(1 + 2^-11) is 0; fused, it would keep the 2^-24.
  volatile float va = 1.0f + 0x1p-12f, vb = 1.0f + 0x1p-12f, vc = -(1.0f + 0x1p-11f);
  const float a = Load(va), b = Load(vb), c = Load(vc);
  const float sum = a * b + c;
  EXPECT_EQ(sum, 0.0f) << "fused: " << sum;
  // The same in double, where the mixer and the timing sum up.
  volatile double da = 1.0 + 0x1p-27, db = 1.0 + 0x1p-27, dc = -(1.0 + 0x1p-26);
  const double x = da, y = db, z = dc;
  const double dsum = x * y + z;
  EXPECT_EQ(dsum, 0.0) << "fused: " << dsum;
}

}  // namespace
