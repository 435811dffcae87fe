// The tag table past its first size: it grows, and finds, replaces and
// removes tags across the growth as before it.
#include <gtest/gtest.h>

#include "core/tagtable.h"

TEST(TagTable, GrowsAndKeepsEveryTag) {
  TagTable table;
  resetTagTable(table, 4);
  for (uint32_t tag = 1; tag <= 1000; ++tag) ASSERT_TRUE(setTag(table, tag, tag * 3));
  EXPECT_GE(table.entries.size(), 2000u);
  for (uint32_t tag = 2; tag <= 1000; tag += 2) removeTag(table, tag);
  ASSERT_TRUE(setTag(table, 999, 7));  // replaces
  for (uint32_t tag = 1; tag <= 1000; ++tag) {
    const uint32_t* value = findTag(table, tag);
    if (tag % 2 == 0) {
      EXPECT_EQ(value, nullptr) << tag;
    } else {
      ASSERT_NE(value, nullptr) << tag;
      EXPECT_EQ(*value, tag == 999 ? 7u : tag * 3) << tag;
    }
  }
  EXPECT_EQ(table.used, 500u);
  EXPECT_FALSE(setTag(table, 0, 1));  // no object has tag 0
  EXPECT_EQ(findTag(table, 0), nullptr);
  resetTagTable(table, 4);  // back to its first size, empty
  EXPECT_EQ(table.entries.size(), 4u);
  EXPECT_EQ(findTag(table, 1), nullptr);
}
