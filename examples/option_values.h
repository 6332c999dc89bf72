// Command lines of the example hosts, each described by one table of its options: an option's name, the value it
// takes and its range, its usage line, and where the value goes. A number is taken only when the whole text is one
// inside the option's range (a whole number: an optional minus and decimal digits; a decimal one: also a point and an
// exponent); anything else is refused with a message that names the option and the range, so that a typo
// ("--frames abc", "--candidates 2x") never runs with a value nobody asked for.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace example {

// Reads `text` as a whole decimal number from `min` to `max`. On failure returns false and sets `error` to
// "<option>: '<text>' is not a whole number from <min> to <max>".
bool parseIntOption(const char* option, const char* text, long long min, long long max, long long& value,
                    std::string& error);
bool parseIntOption(const char* option, const char* text, int min, int max, int& value, std::string& error);

// Reads `text` as a finite decimal number from `min` to `max` (inclusive). On failure returns false and sets
// `error` to "<option>: '<text>' is not a number from <min> to <max>".
bool parseFloatOption(const char* option, const char* text, double min, double max, float& value,
                      std::string& error);
bool parseFloatOption(const char* option, const char* text, double min, double max, double& value,
                      std::string& error);

// Where an option's value goes in a host's settings `Values`: a flag sets a bool; a whole number an int or a long
// long; a decimal number a float or a double; a word of a choice (Option::words) its index, an int; text a string,
// as given.
template <class Values>
using OptionTarget = std::variant<bool Values::*, int Values::*, long long Values::*, float Values::*,
                                  double Values::*, std::string Values::*>;
// The same for an option that takes a value.
template <class Values>
using ValueTarget =
    std::variant<int Values::*, long long Values::*, float Values::*, double Values::*, std::string Values::*>;

// One option of a host, or one of its positional values. A flag takes no value and has none named (`value` is null);
// every other option names its value for the usage; the two constructors keep the two apart, and a table declared
// constexpr refuses to compile an option that takes a value without naming it.
template <class Values>
struct Option {
  // A flag: sets a bool.
  constexpr Option(const char* name, const char* help, bool Values::*flag)
      : name(name), value(nullptr), help(help), target(flag) {}
  // An option with a value: a whole number (int, long long) or a decimal one (float, double) from `min` to `max`, a
  // word of `words` (separated by '|', "tff|bff") whose index goes to an int, or text (a string, as given).
  constexpr Option(const char* name, const char* value, const char* help, ValueTarget<Values> field, double min = 0,
                   double max = 0, const char* words = nullptr)
      : name(name),
        value(value),
        help(help),
        target(std::visit([](auto member) { return OptionTarget<Values>(member); }, field)),
        min(min),
        max(max),
        words(words) {
    if (value == nullptr) throw std::logic_error("an option that takes a value names it");
  }

  const char* name;   // "--strength", or a positional value's name ("quality")
  const char* value;  // the value's name in the usage ("S"); null for a flag
  const char* help;   // what it does, for the usage
  OptionTarget<Values> target;
  double min = 0;  // a number's range
  double max = 0;
  const char* words = nullptr;  // a choice: its words separated by '|' ("tff|bff")
};

// The options of a command line after its program name: each word that starts with "--" is an option, looked up in
// the table (so that such a word is never taken for a file name), the others are the positional arguments, in order.
struct CommandLine {
  std::vector<std::string> positional;
  std::vector<std::string> given;  // the options set, in order

  bool has(const char* name) const;
};

// Whether the command line holds the positional words a host takes: one for each of `names` ("input", "output"),
// then up to `optional` more. False with "no <name> given" or "one word too many: <word>".
bool checkPositionalWords(const CommandLine& line, std::initializer_list<const char*> names, std::size_t optional,
                          std::string& error);

namespace option_detail {

// What an option's value is read as.
enum class Kind { kFlag, kWhole, kDecimal, kWord, kText };

// One option with its target erased: the parsing and the usage below are written once for every table.
struct Entry {
  const char* name;
  const char* value;
  const char* help;
  Kind kind;
  double min, max;
  const char* words;
  double defaultValue;  // of a number or a choice (its index)
  bool hasDefault;      // shown in the usage
};

// Reads `text` for the entry (null for a flag) into one of the outputs by its kind.
struct Parsed {
  bool flag = false;
  long long whole = 0;
  double decimal = 0;
  std::string text;
};
bool parse(const Entry& entry, const char* text, Parsed& parsed, std::string& error);
int find(std::span<const Entry> entries, const std::string& name);
bool parseCommandLine(int argc, char** argv, std::span<const Entry> entries, CommandLine& line,
                      std::vector<std::pair<int, Parsed>>& values, std::string& error);
std::string usage(std::span<const Entry> entries);

template <class Values>
Entry entryOf(const Option<Values>& o, const Values& defaults) {
  Entry e{o.name, o.value, o.help, Kind::kFlag, o.min, o.max, o.words, 0.0, false};
  if (o.value == nullptr) return e;
  std::visit(
      [&](auto member) {
        using Field = std::remove_cvref_t<decltype(defaults.*member)>;
        if constexpr (std::is_same_v<Field, bool>) {
          e.kind = Kind::kFlag;  // not made by the constructors
        } else if constexpr (std::is_same_v<Field, std::string>) {
          e.kind = Kind::kText;
        } else {
          e.kind = o.words != nullptr ? Kind::kWord : std::is_integral_v<Field> ? Kind::kWhole : Kind::kDecimal;
          // A default outside the range (a negative word index, say) stands for a value the host works out.
          e.defaultValue = static_cast<double>(defaults.*member);
          e.hasDefault =
              e.kind == Kind::kWord ? e.defaultValue >= 0 : e.defaultValue >= o.min && e.defaultValue <= o.max;
        }
      },
      o.target);
  return e;
}

template <class Values>
std::vector<Entry> entriesOf(std::span<const Option<Values>> table, const Values& defaults) {
  std::vector<Entry> entries;
  for (const Option<Values>& o : table) entries.push_back(entryOf(o, defaults));
  return entries;
}

template <class Values>
void store(const Option<Values>& o, const Parsed& p, Values& values) {
  std::visit(
      [&](auto member) {
        using Field = std::remove_cvref_t<decltype(values.*member)>;
        if constexpr (std::is_same_v<Field, bool>)
          values.*member = p.flag;
        else if constexpr (std::is_same_v<Field, std::string>)
          values.*member = p.text;
        else if constexpr (std::is_integral_v<Field>)
          values.*member = static_cast<Field>(p.whole);
        else
          values.*member = static_cast<Field>(p.decimal);
      },
      o.target);
}

}  // namespace option_detail

// Sets the option's value in `values` from `text` (null for a flag). False with a message that names the option
// and what it takes; `values` is then as it was.
template <class Values>
bool setOption(const Option<Values>& option, const char* text, Values& values, std::string& error) {
  option_detail::Parsed parsed;
  if (!option_detail::parse(option_detail::entryOf(option, values), text, parsed, error)) return false;
  option_detail::store(option, parsed, values);
  return true;
}

// Sets the positional values of `table` in turn from line.positional[first] on (as many as are given). False with the
// message of the first refused; `values` then holds those set before it.
template <class Values>
bool setPositionalValues(std::span<const Option<Values>> table, const CommandLine& line, std::size_t first,
                         Values& values, std::string& error) {
  for (std::size_t k = 0; k < table.size() && first + k < line.positional.size(); ++k)
    if (!setOption(table[k], line.positional[first + k].c_str(), values, error)) return false;
  return true;
}

// The option named `name` in the table, or null.
template <class Values>
const Option<Values>* findOption(std::span<const Option<Values>> table, const std::string& name) {
  for (const Option<Values>& o : table)
    if (name == o.name) return &o;
  return nullptr;
}

// Reads the words after the program name: options set in `values` in the order given, the rest into
// line.positional. False with a message for an unknown option ("unknown option --x"), an option without its value
// ("--x needs a value": the next word is missing or is an option itself) or a value refused; `values` is then as it
// was.
template <class Values>
bool parseCommandLine(int argc, char** argv, std::span<const Option<Values>> table, Values& values, CommandLine& line,
                      std::string& error) {
  const std::vector<option_detail::Entry> entries = option_detail::entriesOf(table, values);
  std::vector<std::pair<int, option_detail::Parsed>> parsed;
  if (!option_detail::parseCommandLine(argc, argv, entries, line, parsed, error)) return false;
  for (const auto& [index, value] : parsed) option_detail::store(table[static_cast<std::size_t>(index)], value, values);
  return true;
}

// The table's usage lines, one an option: its name and value, its help, its range or words, and its value in
// `defaults` (left out where it lies outside the range: a value the host works out).
template <class Values>
std::string optionUsage(std::span<const Option<Values>> table, const Values& defaults) {
  return option_detail::usage(option_detail::entriesOf(table, defaults));
}

}  // namespace example
