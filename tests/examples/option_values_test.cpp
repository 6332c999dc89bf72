/*
 * Tests the example hosts' option handling, from single values up to whole command lines.
 * parseIntOption and parseFloatOption turn one word into a number within given bounds, storing it
 * only when it is accepted. A host's table of Option entries ties each option name to a Settings
 * field through a member pointer. parseCommandLine uses that table to set fields and sort the
 * remaining words into positional ones, and optionUsage builds the help text from the same table.
 * checkPositionalWords counts the positional words, and setPositionalValues reads those past the
 * fixed names as further values.
 */
#include "examples/option_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One word and what parsing it must give; value is only checked when accepted is true.
struct IntCase {
  const char* text;
  bool accepted;
  int value;
};

TEST(OptionValues, WholeNumbersAreTakenOnlyWholeAndInRange) {
  // Only plain decimal digits with an optional leading minus are taken: "03" gives 3, while "+3",
  // "0x3", padded words and a number too long for an int are refused.
  const IntCase cases[] = {{"3", true, 3},      {"1", true, 1},     {"6", true, 6},      {"-0", true, 0},
                           {"0", false, 0},     {"7", false, 0},    {"99", false, 0},    {"2x", false, 0},
                           {"abc", false, 0},   {"", false, 0},     {"1.5", false, 0},   {" 3", false, 0},
                           {"3 ", false, 0},    {"+3", false, 0},   {"0x3", false, 0},   {"03", true, 3},
                           {"99999999999999999999", false, 0}};
  for (const IntCase& c : cases) {
    int value = -1;
    std::string error;
    // The lower bound is 0 for words starting with '-' and 1 otherwise, so "-0" is taken as 0
    // while "0" is refused.
    const bool ok = example::parseIntOption("--candidates", c.text, c.text[0] == '-' ? 0 : 1, 6, value, error);
    EXPECT_EQ(ok, c.accepted) << "'" << c.text << "'";
    if (ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      // The -1 placed before the call shows that a refused word leaves the output untouched.
      EXPECT_EQ(value, -1) << "a refused value is not stored";
      EXPECT_NE(error.find("--candidates"), std::string::npos) << error;
      EXPECT_NE(error.find(" to 6"), std::string::npos) << error;
    }
  }
}

TEST(OptionValues, DecimalsRefuseTextNonFiniteAndOutOfRange) {
  // Words accepted by looser parsers are refused here: "nan" and "inf" are not finite, "1e400"
  // overflows a float, "-0.001" and "300" fall outside 0 to 255, and "1e" and "." hold no digits.
  const char* refused[] = {"abc", "", "1.0x", "nan", "inf", "-inf", "300", "-0.001", "1e400", " 2", "+2", "0x2",
                           "2 ", ".", "1e", "1.2.3", "infinity"};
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
  // A leading or trailing point, an exponent and "-0" are accepted, "-0" giving 0 within the
  // bounds.
  for (const auto& [text, expected] : {std::pair{".5", 0.5f}, {"2.", 2.0f}, {"1e2", 100.0f}, {"-0", 0.0f}}) {
    ASSERT_TRUE(example::parseFloatOption("--noise", text, 0.0, 255.0, value, error)) << text;
    EXPECT_EQ(value, expected) << text;
  }
}

// A host's settings and its option table, as the hosts write theirs.
struct Settings {
  // The defaults are what the refusal checks below compare against; order's -1 lies outside every
  // choice index.
  int candidates = 3;
  long long frames = -1;
  float balance = 0.5f;
  int order = -1;
  std::string text;
  bool quiet = false;
};
// An entry with a choice list uses 0, 0 as its range and stores the chosen word's index. An entry
// with no value word and no range is a flag. frames needs long long for its 4000000000 bound.
constexpr example::Option<Settings> kOptions[] = {
    {"--candidates", "N", "candidates kept", &Settings::candidates, 1, 6},
    {"--frames", "N", "frames to write", &Settings::frames, 1, 4000000000LL},
    {"--balance", "B", "space against time", &Settings::balance, 0, 1},
    {"--order", "O", "the earlier field", &Settings::order, 0, 0, "tff|bff"},
    {"--text", "T", "anything", &Settings::text},
    {"--quiet", "no progress", &Settings::quiet},
};

struct LineCase {
  std::vector<const char*> words;  // after the program name
  const char* error;               // "" when taken
  std::vector<std::string> positional;
};

TEST(CommandLine, OptionsAreLookedUpAndNoWordStartingWithTwoDashesIsAFile) {
  // The word after an option is taken as its value even when it starts with one dash ("-x"), but a
  // word starting with two dashes is not, so "--balance --quiet" reports that a value is missing.
  // A lone "-" is positional.
  const LineCase cases[] = {
      {{"in", "out", "--candidates", "2", "--quiet"}, "", {"in", "out"}},
      {{"--order", "bff", "-", "out", "--frames", "3000000000"}, "", {"-", "out"}},
      {{"in", "--text", "-x", "out"}, "", {"in", "out"}},
      {{"in", "--deinterlace"}, "unknown option --deinterlace", {}},
      {{"in", "out", "--candidates"}, "--candidates needs a value", {}},
      {{"in", "out", "--balance", "--quiet"}, "--balance needs a value", {}},
      {{"in", "out", "--candidates", "9"}, "--candidates: '9' is not a whole number from 1 to 6", {}},
      {{"in", "out", "--order", "top"}, "--order: 'top' is not tff or bff", {}},
      {{"in", "out", "--balance", "0x1"}, "--balance: '0x1' is not a number from 0 to 1", {}},
      // Valid options before the refused one are not set either.
      {{"--candidates", "2", "--order", "bff", "in", "--order", "top"}, "--order: 'top' is not tff or bff", {}},
      {{"--order", "bff", "--candidates", "5", "--unknown"}, "unknown option --unknown", {}},
      {{"--candidates", "4", "--order", "tff", "--frames"}, "--frames needs a value", {}},
  };
  for (const LineCase& c : cases) {
    // The program name comes first and is skipped, as argv[0] is. The const_cast fits the char**
    // that main receives.
    std::vector<char*> argv{const_cast<char*>("host")};
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    Settings settings;
    example::CommandLine line;
    std::string error;
    const bool ok = example::parseCommandLine<Settings>(static_cast<int>(argv.size()), argv.data(), kOptions,
                                                        settings, line, error);
    SCOPED_TRACE(c.error);
    // An empty expected error means the line must be accepted.
    EXPECT_EQ(ok, *c.error == '\0');
    if (!ok) {
      EXPECT_EQ(error, c.error);
      // A refused line sets nothing, even options accepted earlier on that line.
      EXPECT_EQ(settings.candidates, 3) << "nothing is set from a refused command line";
      EXPECT_EQ(settings.order, -1) << "nothing is set from a refused command line";
      continue;
    }
    EXPECT_EQ(line.positional, c.positional);
  }
}

TEST(CommandLine, ValuesGoToTheirFieldsAndTheUsageComesFromTheTable) {
  const char* words[] = {"host", "--order", "bff", "--frames", "3000000000", "--balance", "0.25", "--text", "a,b",
                         "--quiet", "in", "out"};
  Settings settings;
  example::CommandLine line;
  std::string error;
  ASSERT_TRUE(example::parseCommandLine<Settings>(12, const_cast<char**>(words), kOptions, settings, line, error))
      << error;
  // "bff" is the second choice in "tff|bff", so order becomes 1.
  EXPECT_EQ(settings.order, 1);
  EXPECT_EQ(settings.frames, 3000000000LL);
  EXPECT_EQ(settings.balance, 0.25f);
  EXPECT_EQ(settings.text, "a,b");
  EXPECT_TRUE(settings.quiet);
  EXPECT_EQ(settings.candidates, 3);
  // has reports only options that were given, whatever their values.
  EXPECT_TRUE(line.has("--quiet"));
  EXPECT_FALSE(line.has("--candidates"));

  // Defaults outside the range (-1: worked out by the host) are left out.
  EXPECT_EQ(example::optionUsage<Settings>(kOptions, Settings{}),
            "  --candidates N         candidates kept; 1 to 6, default 3\n"
            "  --frames N             frames to write; 1 to 4000000000\n"
            "  --balance B            space against time; 0 to 1, default 0.5\n"
            "  --order O              the earlier field; tff or bff\n"
            "  --text T               anything\n"
            "  --quiet                no progress\n");
}

TEST(CommandLine, PositionalValuesAreSetInTurnAndTheFirstRefusedIsNamed) {
  // Here the names lack dashes, so errors begin with the bare name.
  const example::Option<Settings> values[] = {
      {"candidates", "N", "candidates kept", &Settings::candidates, 1, 6},
      {"order", "O", "the earlier field", &Settings::order, 0, 0, "tff|bff"},
  };
  const struct {
    std::vector<std::string> words;
    const char* error;  // "" when taken
    int candidates, order;
  } cases[] = {
      {{"in", "out"}, "", 3, -1},
      {{"in", "out", "5"}, "", 5, -1},
      {{"in", "out", "5", "bff"}, "", 5, 1},
      {{"in", "out", "9", "bff"}, "candidates: '9' is not a whole number from 1 to 6", 3, -1},
      {{"in", "out", "2", "top"}, "order: 'top' is not tff or bff", 2, -1},
  };
  for (const auto& c : cases) {
    example::CommandLine line;
    line.positional = c.words;
    Settings settings;
    std::string error;
    // The 2 skips the input and output words, so the third word is the first value.
    EXPECT_EQ(example::setPositionalValues<Settings>(values, line, 2, settings, error), *c.error == '\0') << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(settings.candidates, c.candidates) << c.error;
    EXPECT_EQ(settings.order, c.order) << c.error;
  }
}

TEST(CommandLine, PositionalWordsAreCountedAgainstTheNamesAHostTakes) {
  const struct {
    std::vector<std::string> words;
    std::size_t optional;
    const char* error;  // "" when taken
  } cases[] = {
      {{}, 0, "no input given"},
      {{"in"}, 0, "no output given"},
      {{"in", "out"}, 0, ""},
      {{"in", "out", "x"}, 0, "one word too many: x"},
      {{"in", "out", "30", "1", "2"}, 3, ""},
      {{"in", "out", "30", "1", "2", "9"}, 3, "one word too many: 9"},
  };
  for (const auto& c : cases) {
    example::CommandLine line;
    line.positional = c.words;
    std::string error;
    EXPECT_EQ(example::checkPositionalWords(line, {"input", "output"}, c.optional, error), *c.error == '\0')
        << c.error;
    if (*c.error != '\0') EXPECT_EQ(error, c.error);
  }
}

}  // namespace
