/*
 * Reads option values and command-line words for the option tables of option_values.h. Each number
 * is first checked against a plain decimal grammar of its own (isWholeNumberText,
 * isDecimalNumberText), so strtoll and strtod only ever see such text; the result is then
 * range-checked, and a refusal names the option, the quoted text and the range. The option_detail
 * functions work on type-erased Entry records. parseCommandLine splits argv into positional words
 * and options, and returns each option's value as an (entry index, Parsed) pair for the header's
 * templates to store. usage renders the same entries as aligned help lines.
 */
#include "examples/option_values.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace example {

namespace {

std::string rangeText(double min, double max) {
  char text[96];
  // %g prints at most six significant digits, so a range of 1e-7 to 2.5 reads "1e-07 to 2.5".
  std::snprintf(text, sizeof text, "%g to %g", min, max);
  return text;
}

std::string rangeText(long long min, long long max) { return std::to_string(min) + " to " + std::to_string(max); }

// A missing value (null text) shows as ''.
std::string quoted(const char* text) { return std::string("'") + (text != nullptr ? text : "") + "'"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `p` on; returns the first byte after them.
const char* skipDigits(const char* p) {
  while (isDigit(*p)) ++p;
  return p;
}

// An optional minus and decimal digits, nothing else: no space, plus sign or base prefix, which strtoll would take.
bool isWholeNumberText(const char* text) {
  const char* p = text + (*text == '-' ? 1 : 0);
  const char* end = skipDigits(p);
  // At least one digit is needed, so "" and "-" fail; "12a" fails because the digits stop at 'a'.
  return end != p && *end == '\0';
}

// An optional minus, digits with at most one point among them, and an optional exponent: no space, plus sign,
// hexadecimal, infinity or NaN, which strtod would take.
bool isDecimalNumberText(const char* text) {
  const char* p = text + (*text == '-' ? 1 : 0);
  const char* whole = skipDigits(p);
  const char* fraction = *whole == '.' ? skipDigits(whole + 1) : whole;
  // Counts the digits on both sides of the point, but not the point: "-.5" has 1 and "5." has 1,
  // both accepted, while "." has 0 and is refused.
  const std::ptrdiff_t digits = (whole - p) + (fraction - whole - (*whole == '.' ? 1 : 0));
  if (digits == 0) return false;
  p = fraction;
  // An exponent needs a digit after its optional sign: "1e" and "1e+" are refused, "1e-3" is
  // accepted.
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '-' || *p == '+') ++p;
    const char* exponent = skipDigits(p);
    if (exponent == p) return false;
    p = exponent;
  }
  return *p == '\0';
}

// The words of a choice, given separated by '|' ("tff|bff").
std::vector<std::string> wordsOf(const char* words) {
  // Starts with one empty word, so "a||b" gives "a", "", "b", and an empty list still has the one
  // word that wordsText's front() reads.
  std::vector<std::string> list(1);
  for (const char* p = words; *p != '\0'; ++p) {
    if (*p == '|')
      list.emplace_back();
    else
      list.back().push_back(*p);
  }
  return list;
}

// The choice's words as the usage and the messages list them: "tff or bff", "a, b or c".
std::string wordsText(const std::vector<std::string>& words) {
  std::string text = words.front();
  // For three words, i=1 adds ", " and i=2 adds " or ", giving "a, b or c"; a single word stands
  // alone.
  for (std::size_t i = 1; i < words.size(); ++i) text += (i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

}  // namespace

bool parseIntOption(const char* option, const char* text, long long min, long long max, long long& value,
                    std::string& error) {
  char* end = nullptr;
  // errno is cleared so that ERANGE comes from this call only: twenty digits pass the grammar but
  // overflow long long and are refused.
  errno = 0;
  const bool digits = text != nullptr && isWholeNumberText(text);
  const long long parsed = digits ? std::strtoll(text, &end, 10) : 0;
  if (!digits || errno == ERANGE || parsed < min || parsed > max) {
    error = std::string(option) + ": " + quoted(text) + " is not a whole number from " + rangeText(min, max);
    return false;
  }
  value = parsed;
  return true;
}

bool parseIntOption(const char* option, const char* text, int min, int max, int& value, std::string& error) {
  long long parsed = 0;
  if (!parseIntOption(option, text, static_cast<long long>(min), static_cast<long long>(max), parsed, error))
    return false;
  // The range check bounds the value by int's min and max, so the cast keeps it unchanged.
  value = static_cast<int>(parsed);
  return true;
}

bool parseFloatOption(const char* option, const char* text, double min, double max, double& value,
                      std::string& error) {
  char* end = nullptr;
  errno = 0;
  const bool digits = text != nullptr && isDecimalNumberText(text);
  const double parsed = digits ? std::strtod(text, &end) : 0.0;
  // The range test is written so that NaN fails it.
  if (!digits || errno == ERANGE || !std::isfinite(parsed) || !(parsed >= min && parsed <= max)) {
    error = std::string(option) + ": " + quoted(text) + " is not a number from " + rangeText(min, max);
    return false;
  }
  value = parsed;
  return true;
}

bool parseFloatOption(const char* option, const char* text, double min, double max, float& value,
                      std::string& error) {
  double parsed = 0.0;
  if (!parseFloatOption(option, text, min, max, parsed, error)) return false;
  // The range is checked on the double; the conversion to float may then round it.
  value = static_cast<float>(parsed);
  return true;
}

bool CommandLine::has(const char* name) const { return std::find(given.begin(), given.end(), name) != given.end(); }

bool checkPositionalWords(const CommandLine& line, std::initializer_list<const char*> names, std::size_t optional,
                          std::string& error) {
  const std::size_t given = line.positional.size();
  if (given < names.size()) {
    // The first missing required name: with names {input, output} and one word, "no output given".
    error = std::string("no ") + names.begin()[given] + " given";
    return false;
  }
  if (given > names.size() + optional) {
    // With two names and one optional word, a fourth word positional[3] is named.
    error = "one word too many: " + line.positional[names.size() + optional];
    return false;
  }
  return true;
}

namespace option_detail {

bool parse(const Entry& entry, const char* text, Parsed& parsed, std::string& error) {
  switch (entry.kind) {
    case Kind::kFlag:
      parsed.flag = true;
      return true;
    case Kind::kWhole:
      return parseIntOption(entry.name, text, static_cast<long long>(entry.min), static_cast<long long>(entry.max),
                            parsed.whole, error);
    case Kind::kDecimal:
      return parseFloatOption(entry.name, text, entry.min, entry.max, parsed.decimal, error);
    case Kind::kWord: {
      const std::vector<std::string> words = wordsOf(entry.words);
      // Exact, case-sensitive match; null text finds nothing.
      const auto found = text != nullptr ? std::find(words.begin(), words.end(), text) : words.end();
      if (found == words.end()) {
        error = std::string(entry.name) + ": " + quoted(text) + " is not " + wordsText(words);
        return false;
      }
      // The word's index is the value: "bff" in "tff|bff" gives 1.
      parsed.whole = found - words.begin();
      return true;
    }
    case Kind::kText:
      parsed.text = text != nullptr ? text : "";
      return true;
  }
  // Reached only for a Kind outside the enum, with `error` left unchanged.
  return false;
}

int find(std::span<const Entry> entries, const std::string& name) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (name == entries[i].name) return static_cast<int>(i);
  return -1;
}

bool parseCommandLine(int argc, char** argv, std::span<const Entry> entries, CommandLine& line,
                      std::vector<std::pair<int, Parsed>>& values, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // A prefix test: "-x" or "-5" is positional, and only words starting with "--" are looked up
    // as options.
    if (word.rfind("--", 0) != 0) {
      line.positional.push_back(word);
      continue;
    }
    const int index = find(entries, word);
    if (index < 0) {
      error = "unknown option " + word;
      return false;
    }
    const Entry& entry = entries[static_cast<std::size_t>(index)];
    const char* text = nullptr;
    if (entry.kind != Kind::kFlag) {
      // A value may not itself start with "--": "--frames --fast" gives "--frames needs a value".
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        error = word + " needs a value";
        return false;
      }
      text = argv[++i];
    }
    Parsed parsed;
    if (!parse(entry, text, parsed, error)) return false;
    // Values are kept in the order given, so a repeated option appears twice and the later one is
    // stored last.
    values.emplace_back(index, std::move(parsed));
    line.given.push_back(word);
  }
  return true;
}

std::string usage(std::span<const Entry> entries) {
  std::string out;
  for (const Entry& e : entries) {
    std::string head = std::string("  ") + e.name + (e.value != nullptr ? std::string(" ") + e.value : "");
    // Pads the name to 24 columns so the help lines align; a longer head is not cut.
    if (head.size() < 24) head.resize(24, ' ');
    std::string line = head + " " + e.help;
    if (e.kind == Kind::kWhole) {
      line += "; " + rangeText(static_cast<long long>(e.min), static_cast<long long>(e.max));
    } else if (e.kind == Kind::kDecimal) {
      line += "; " + rangeText(e.min, e.max);
    } else if (e.kind == Kind::kWord) {
      line += "; " + wordsText(wordsOf(e.words));
    }
    if (e.hasDefault) {
      if (e.kind == Kind::kWord) {
        // The default is a word index: default 1 of "tff|bff" prints "default bff".
        line += ", default " + wordsOf(e.words).at(static_cast<std::size_t>(e.defaultValue));
      } else {
        char value[64];
        std::snprintf(value, sizeof value, ", default %g", e.defaultValue);
        line += value;
      }
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace option_detail

}  // namespace example
