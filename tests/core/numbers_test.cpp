// The one rule set for numbers in text, as the options, the settings file
// and the dialog fields read them.
#include <gtest/gtest.h>

#include "core/numbers.h"

namespace {

// Checks parseReal and parseWhole against tables of texts to accept or refuse. Both return whether
// the entire text is a number and hand the result back through a pointer; parseWhole also takes
// the range the number must lie in. Each loop presets the result to a marker, so one comparison
// proves both that an accepted text was stored and that a refused one wrote nothing.
TEST(Numbers, Reals) {
  struct Case {
    const char* text;
    bool accepted;
    // Refused rows leave this out; it is not compared for them.
    double value = 0;
  };
  const Case cases[] = {
      {.text = "0.01", .accepted = true, .value = 0.01},
      {.text = "+7", .accepted = true, .value = 7},
      {.text = "-1.5e-3", .accepted = true, .value = -0.0015},
      {.text = ".5", .accepted = true, .value = 0.5},
      {.text = "5.", .accepted = true, .value = 5},
      {.text = "1E3", .accepted = true, .value = 1000},
      // whatever the locale or the C library's extensions
      {.text = "1,5", .accepted = false},
      {.text = "0x10", .accepted = false},
      {.text = "inf", .accepted = false},
      {.text = "NAN", .accepted = false},
      // blanks belong to the reader, not to the number
      {.text = " 1", .accepted = false},
      {.text = "1 ", .accepted = false},
      {.text = "", .accepted = false},
      {.text = ".", .accepted = false},
      {.text = "1e", .accepted = false},
      {.text = "e5", .accepted = false},
      {.text = "+-1", .accepted = false},
      {.text = "1e400", .accepted = false},  // beyond a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No accepted row expects -99, so a parser that returned true without storing anything would
    // fail as well.
    double value = -99;
    EXPECT_EQ(parseReal(c.text, &value), c.accepted);
    EXPECT_DOUBLE_EQ(value, c.accepted ? c.value : -99);  // a refusal leaves the value alone
  }
}

TEST(Numbers, WholeNumbersInTheirRange) {
  struct Case {
    const char* text;
    // Both ends belong to the range: with 0 to 255, "255" is accepted and "256" refused.
    int64_t lowest, highest;
    bool accepted;
    int64_t value = 0;
  };
  // The range applies to the signed value, not to the spelling: "-0" is 0 and passes a lowest of
  // 0, while "-1" fails there but passes from -5. Leading zeros do not mean octal, so "007" is 7,
  // and "1.0" is refused although its value is whole.
  const Case cases[] = {
      {.text = "255", .lowest = 0, .highest = 255, .accepted = true, .value = 255},
      {.text = "256", .lowest = 0, .highest = 255, .accepted = false},
      {.text = "0", .lowest = 1, .highest = 8, .accepted = false},
      {.text = "+5", .lowest = 0, .highest = 9, .accepted = true, .value = 5},
      {.text = "-0", .lowest = 0, .highest = 9, .accepted = true, .value = 0},
      {.text = "-1", .lowest = 0, .highest = 9, .accepted = false},
      {.text = "-1", .lowest = -5, .highest = 9, .accepted = true, .value = -1},
      {.text = "007", .lowest = 0, .highest = 9, .accepted = true, .value = 7},
      {.text = "99999999999999999999", .lowest = 0, .highest = 65535, .accepted = false},  // beyond 64 bits
      {.text = "+-5", .lowest = -9, .highest = 9, .accepted = false},
      {.text = "-+5", .lowest = -9, .highest = 9, .accepted = false},
      {.text = "+", .lowest = 0, .highest = 9, .accepted = false},
      {.text = "1.0", .lowest = 0, .highest = 9, .accepted = false},
      {.text = " 1", .lowest = 0, .highest = 9, .accepted = false},
      {.text = "1 ", .lowest = 0, .highest = 9, .accepted = false},
      {.text = "", .lowest = 0, .highest = 9, .accepted = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t value = -99;
    EXPECT_EQ(parseWhole(c.text, c.lowest, c.highest, &value), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.value : -99);
  }
}

}  // namespace
