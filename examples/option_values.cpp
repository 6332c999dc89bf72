#include "examples/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace example {

namespace {

std::string rangeText(double min, double max) {
  char text[96];
  std::snprintf(text, sizeof text, "%g to %g", min, max);
  return text;
}

}  // namespace

bool parseIntOption(const char* option, const char* text, long long min, long long max, long long& value,
                    std::string& error) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = text != nullptr ? std::strtoll(text, &end, 10) : 0;
  if (text == nullptr || end == text || *end != '\0' || errno == ERANGE || parsed < min || parsed > max) {
    error = std::string(option) + ": '" + (text != nullptr ? text : "") + "' is not a whole number from " +
            std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  value = parsed;
  return true;
}

bool parseIntOption(const char* option, const char* text, int min, int max, int& value, std::string& error) {
  long long parsed = 0;
  if (!parseIntOption(option, text, static_cast<long long>(min), static_cast<long long>(max), parsed, error))
    return false;
  value = static_cast<int>(parsed);
  return true;
}

bool parseFloatOption(const char* option, const char* text, double min, double max, double& value,
                      std::string& error) {
  char* end = nullptr;
  errno = 0;
  const double parsed = text != nullptr ? std::strtod(text, &end) : 0.0;
  // The range test is written so that NaN fails it.
  if (text == nullptr || end == text || *end != '\0' || errno == ERANGE || !std::isfinite(parsed) ||
      !(parsed >= min && parsed <= max)) {
    error = std::string(option) + ": '" + (text != nullptr ? text : "") + "' is not a number from " +
            rangeText(min, max);
    return false;
  }
  value = parsed;
  return true;
}

bool parseFloatOption(const char* option, const char* text, double min, double max, float& value,
                      std::string& error) {
  double parsed = 0.0;
  if (!parseFloatOption(option, text, min, max, parsed, error)) return false;
  value = static_cast<float>(parsed);
  return true;
}

}  // namespace example
