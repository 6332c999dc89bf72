// Command-line values of the example hosts: a value is taken only when the whole text is a number inside the
// option's range; anything else is refused with a message that names the option and the range, so that a typo
// ("--frames abc", "--candidates 2x") never runs with a value nobody asked for.
#pragma once

#include <string>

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

}  // namespace example
