// The depth profile's rounding: the printed bands add up to the printed
// total.
#include <gtest/gtest.h>

#include "report/profile.h"

// Band values rounded so that their printed digits add up to the printed
// total, the largest remainders taking the units left over.
TEST(ProfileRounding, PrintedBandsAddUpToThePrintedTotal) {
  struct RoundCase {
    const char* id;
    std::vector<double> values;
    double total;
    std::vector<int64_t> units;
  };
  const RoundCase cases[] = {
      {"thirds", {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1.0, {3334, 3333, 3333}},
      {"exact", {0.25, 0.5}, 0.75, {2500, 5000}},
      {"largest-rest", {0.00004, 0.00006}, 0.0001, {0, 1}},
      {"equal-rests-top-first", {0.00004, 0.00004}, 0.00008, {1, 0}},
      {"empty-bands", {0, 2.00007, 0}, 2.00007, {0, 20001, 0}},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<int64_t> units = shareRounded(c.values, c.total);
    EXPECT_EQ(units, c.units);
  }
}
