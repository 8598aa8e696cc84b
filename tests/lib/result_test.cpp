#include "lib/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessavaron {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) {
    return fail("odd: " + std::to_string(n));
  }
  return n / 2;
}

// TRY hands the error up into a Result of another type, and yields the value otherwise.
Result<std::string> quarter_text(int n) {
  const int halved = TRY(half(n));
  return std::to_string(TRY(half(halved)));
}

Status check_even(int n) {
  TRY(half(n));
  return {};
}

// A move-only value comes out of TRY moved, not copied.
Result<std::unique_ptr<int>> boxed(int n) {
  if (n < 0) {
    return fail("negative");
  }
  return std::make_unique<int>(n);
}
Result<int> unboxed(int n) {
  auto box = TRY(boxed(n));
  return *box;
}

TEST(Try, YieldsTheValueOrReturnsTheFirstErrorFromTheEnclosingFunction) {
  const struct {
    int n;
    const char* quarter;  // the value, or "error: " and the error
  } cases[] = {{8, "2"}, {6, "error: odd: 3"}, {5, "error: odd: 5"}, {0, "0"}};
  for (const auto& c : cases) {
    const auto result = quarter_text(c.n);
    EXPECT_EQ(result ? *result : "error: " + result.error(), c.quarter) << c.n;
  }
  EXPECT_TRUE(check_even(4).ok());
  EXPECT_EQ(check_even(7).error(), "odd: 7");
  EXPECT_EQ(*unboxed(3), 3);
  EXPECT_EQ(unboxed(-1).error(), "negative");
}

TEST(MustDeathTest, AFailureEndsTheProgramWithTheError) {
  EXPECT_EQ(MUST(half(4)), 2);
  EXPECT_DEATH(static_cast<void>(MUST(half(3))), "MUST failed: odd: 3");
}

}  // namespace
}  // namespace tessavaron
