// Exception classes of the in-house libraries. Failures are otherwise thrown as plain int codes (errors.h).
#pragma once

namespace rk {

class BException {
 public:
  BException() = default;
  BException(const BException&) = default;
  BException& operator=(const BException&) = default;
  virtual ~BException() = default;
  // A short description for the trace.
  virtual const char* what() const noexcept = 0;
};

// Thrown by value when a plain image record cannot be allocated.
class MemoryException : public BException {
 public:
  const char* what() const noexcept override { return "MemoryException"; }
};

}  // namespace rk
