// Deterministic test inputs: the same values on every platform and standard library.
#pragma once

#include <cstdint>
#include <vector>

namespace qvtest {

// A small portable generator (splitmix64) so that inputs never depend on the standard library's engines.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  int uniformInt(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }

 private:
  std::uint64_t state_;
};

template <class T>
std::vector<T> randomSamples(std::size_t count, double lo, double hi, std::uint64_t seed) {
  Rng rng(seed);
  std::vector<T> v(count);
  for (auto& x : v) x = static_cast<T>(lo + (hi - lo) * rng.uniform());
  return v;
}

}  // namespace qvtest
