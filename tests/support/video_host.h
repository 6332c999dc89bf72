// A mock video host for the engine tests: it serves four-sample frames (8-bit or 16-bit) whose colours follow
// from (x, y, time), records every fetch, and counts progress calls, optionally stopping at one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "prim/core/geometry.h"
#include "qvrestore.h"

namespace qvtest {

template <class T>
struct VideoHost {
  // Colour sample c (0 red, 1 green, 2 blue) of pixel (x, y) at `time`.
  std::function<int(int x, int y, int time, int c)> colour = [](int x, int y, int time, int c) {
    const int top = sizeof(T) == 1 ? 255 : 32767;
    const int u = x + time / 10;  // moves one pixel per 10 time units
    const double v = 0.3 + 0.2 * ((u * 5 + y * 3 + c * 7) % 13) / 13.0 + 0.25 * ((u / 4 + y / 3) % 2);
    return static_cast<int>(v * top);
  };
  std::vector<int> fetched;  // times, in call order
  std::set<int> absent;      // times the host has no frame for
  int fetchResult = 0;
  int format = QV_FETCH_FORMAT_ARGB;  // what the fetch reports through *format
  int progressCalls = 0;
  int stopAt = 0;  // progress call from which stopValue is returned; 0 never
  int stopValue = 0;

  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    auto* host = static_cast<VideoHost*>(user);
    host->fetched.push_back(time);
    if (host->fetchResult != 0) return host->fetchResult;
    if (host->absent.count(time) != 0) return 9901;
    for (int y = 0; y < height; ++y) {
      T* row = prim::rowAt(static_cast<T*>(pixels), stride, y);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) row[4 * x + 1 + c] = static_cast<T>(host->colour(x, y, time, c));
    }
    *format = host->format;
    return 0;
  }

  static int progress(void* user) {
    auto* host = static_cast<VideoHost*>(user);
    ++host->progressCalls;
    return host->stopAt != 0 && host->progressCalls >= host->stopAt ? host->stopValue : 0;
  }

  // Forgets the calls so far.
  void reset() {
    fetched.clear();
    progressCalls = 0;
  }
};

}  // namespace qvtest
