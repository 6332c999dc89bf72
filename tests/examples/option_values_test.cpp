#include "examples/option_values.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
  const char* text;
  bool accepted;
  int value;
};

TEST(OptionValues, WholeNumbersAreTakenOnlyWholeAndInRange) {
  const IntCase cases[] = {{"3", true, 3},      {"1", true, 1},     {"6", true, 6},      {"-0", true, 0},
                           {"0", false, 0},     {"7", false, 0},    {"99", false, 0},    {"2x", false, 0},
                           {"abc", false, 0},   {"", false, 0},     {"1.5", false, 0},   {" 3", true, 3},
                           {"3 ", false, 0},    {"99999999999999999999", false, 0}};
  for (const IntCase& c : cases) {
    int value = -1;
    std::string error;
    const bool ok = example::parseIntOption("--candidates", c.text, c.text[0] == '-' ? 0 : 1, 6, value, error);
    EXPECT_EQ(ok, c.accepted) << "'" << c.text << "'";
    if (ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(value, -1) << "a refused value is not stored";
      EXPECT_NE(error.find("--candidates"), std::string::npos) << error;
      EXPECT_NE(error.find(" to 6"), std::string::npos) << error;
    }
  }
}

TEST(OptionValues, DecimalsRefuseTextNonFiniteAndOutOfRange) {
  const char* refused[] = {"abc", "", "1.0x", "nan", "inf", "-inf", "300", "-0.001", "1e400"};
  for (const char* text : refused) {
    float value = -1.0f;
    std::string error;
    EXPECT_FALSE(example::parseFloatOption("--noise", text, 0.0, 255.0, value, error)) << "'" << text << "'";
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(error, std::string("--noise: '") + text + "' is not a number from 0 to 255");
  }
  float value = -1.0f;
  std::string error;
  ASSERT_TRUE(example::parseFloatOption("--noise", "12.5", 0.0, 255.0, value, error));
  EXPECT_EQ(value, 12.5f);
  ASSERT_TRUE(example::parseFloatOption("--noise", "255", 0.0, 255.0, value, error));
  EXPECT_EQ(value, 255.0f);
}

}  // namespace
