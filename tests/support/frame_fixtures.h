// Pieces of the frame-tree tests: a source frame whose planes a test fills, and a host progress callback that
// counts its calls.
#pragma once

#include "rklib/src/frames/frame_planes.h"

namespace qvtest {

// A source frame whose planes the test fills; it holds whatever time the test gives it.
template <class T>
class TestSource : public rklib::CFrameP<T> {
 public:
  int computeFrame() override { return 0; }
};

// The host's progress callback: counts its calls and returns `stopValue` from call `stopAt` on.
struct Progress {
  int calls = 0;
  int stopAt = 0;  // 0: never stop
  int stopValue = 0;
  static int call(void* user) {
    auto* p = static_cast<Progress*>(user);
    ++p->calls;
    return p->stopAt != 0 && p->calls >= p->stopAt ? p->stopValue : 0;
  }
};

}  // namespace qvtest
