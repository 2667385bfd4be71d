#include <gtest/gtest.h>

#include "script/reader.h"

namespace km {
TEST(LeadingNumber, Rule) {
  EXPECT_EQ(WholeNumber(" 12abc"), 12);
  EXPECT_EQ(WholeNumber("2.5"), 2);
  EXPECT_EQ(WholeNumber("3.5"), 4);
  EXPECT_EQ(WholeNumber("x"), 0);
}
}  // namespace km
