// The objects of one kind that this library made, handed to a host and has not taken back yet (denoiser caches,
// engine handles). A host's pointer is looked up here before anything reads through it: one that was never made
// here, or was freed already, is not found and is never dereferenced. Thread-safe; the lock is held only around
// the lookup or update itself.
#pragma once

#include <mutex>
#include <unordered_set>

namespace rk {

template <class T>
class LiveRegistry {
 public:
  // Whether the pointer is live (null never is).
  bool contains(const T* object) const {
    if (object == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(object) != 0;
  }
  // Registers an object; may throw std::bad_alloc, the registry then unchanged.
  void add(const T* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(object);
  }
  // Whether the object was live; it is not any more. Removing is the test: of two frees racing on one pointer,
  // only one finds it.
  bool remove(const T* object) {
    return removeIf(object, [](const T*) { return true; });
  }
  // Removes a live object when `test` says it may go (false: it stays); the test runs under the lock, so no other
  // thread can take the object away while it looks at it.
  template <class Test>
  bool removeIf(const T* object, Test test) {
    if (object == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_.find(object);
    if (it == live_.end() || !test(object)) return false;
    live_.erase(it);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const T*> live_;
};

}  // namespace rk
