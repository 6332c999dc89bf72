// Workspaces of the tile workers, one per OpenMP thread, kept from frame to frame by whoever owns the pool (an
// engine or an output frame), so that the tiles of a video reuse their work images instead of asking the system
// for fresh pages every time.
#pragma once

#include <omp.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace rklib {

template <class Space>
class WorkspacePool {
 public:
  // Makes room for `threads` workspaces; called outside parallel regions.
  void reserve(int threads) {
    if (threads > size()) spaces_.resize(static_cast<std::size_t>(threads));
  }
  int size() const { return static_cast<int>(spaces_.size()); }
  // The workspace of thread t < size(), made on its first use; each thread touches only its own.
  Space& at(int t) {
    std::unique_ptr<Space>& space = spaces_[static_cast<std::size_t>(t)];
    if (!space) space = std::make_unique<Space>();
    return *space;
  }
  // Runs work(space) with the calling thread's workspace, or with one made for the call when the team is larger
  // than the pool was made for.
  template <class Work>
  void withOwn(Work&& work) {
    const int t = omp_get_thread_num();
    if (t < size()) {
      work(at(t));
      return;
    }
    Space own;
    work(own);
  }

 private:
  std::vector<std::unique_ptr<Space>> spaces_;
};

}  // namespace rklib
