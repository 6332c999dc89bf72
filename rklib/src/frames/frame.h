// The frame tree of the video engines: a pull-model cache of frames, each holding content computed for one frame
// time. A frame computed from others keeps a list of source frames and a dependency object that names the source
// times a target time needs; setFrameTime reuses sources that already hold those times (moving them into place),
// brings the missing ones to their times recursively and then computes the frame itself.
//
// Times are the host's 32-bit units; every difference, product and score is formed in 64 bits, so large host
// timestamps neither overflow nor change what the 32-bit values mean. NoTime marks a frame without content and
// matches no time at all, not even NoTime itself. A source counts as absent only when it is at NoTime: hosts may
// use negative times.
//
// The tree is not locked: one caller at a time works on one tree, on its own thread.
#pragma once

#include <cstdint>

namespace rklib {

inline constexpr int NoTime = static_cast<int>(0xc0000000u);  // -1073741824

inline constexpr int kMaxFrameSlots = 32;

// Results of the frame operations and of the engines' Param and Proc calls; 0 is success.
enum FrameResult : int {
  kFrameOk = 0,
  kFrameAbsent = 2048,        // the host has no frame at the asked time (its fetch returned 9901)
  kFrameFetchRefused = 2049,  // the fetch callback returned 517
  kFrameNotProvided = 2051,   // operation not provided by the base class
  kFrameNoFetch = 2052,       // the source frame has no fetch callback
  kEngineFailed = 2053,       // an engine call ran out of memory or failed inside (nothing written to the host)
  kFrameBadPlanes = 2055,     // too few planes, a plane index not below planeCount, a median size outside 0..3
  kEngineBadHandle = 2057,    // the engine handle is not recognised
  kFrameFetchFailed = 2058,   // the fetch callback returned another non-zero value
  kFrameBadFormat = 2059,     // the fetch callback reported a format other than 1 or 2
  kFrame2XBadCount = 2060,    // the 2x output frame's dependency count is not 7
  kFrame2XBadChroma = 2061,   // the chroma source mode is outside 0..2
  kFrameDIBadCount = 2062     // the deinterlaced frame's dependency count is not 5
};

// Whether held time h matches needed time n under tolerance tol: -tol <= h - n <= tol, in 64 bits, and never
// for a frame at NoTime.
bool timesMatch(int held, int needed, int tolerance);

class Frame;

// The source frames of one or more frames; slots 0 .. count - 1 are in use and non-null. setFrameTime permutes
// the slots in place; frames are never added or removed after the engine builds the list, which owns none of them.
struct FrameList {
  int count = 0;
  Frame* frames[kMaxFrameSlots] = {};
};

// The source times of a target time. The base class provides none (kFrameNotProvided).
class DependTimes {
 public:
  // count is kept within 0..kMaxFrameSlots; every time starts at NoTime.
  DependTimes(int count, int period);
  virtual ~DependTimes() = default;
  DependTimes(const DependTimes&) = delete;
  DependTimes& operator=(const DependTimes&) = delete;

  // Fills times[0 .. count - 1] in increasing order; 0 on success. A period of 0 or less has no source times
  // (kFrameNotProvided, nothing written).
  virtual int computeTimes(int target);

  int count;
  int times[kMaxFrameSlots];
  int period;  // distance between successive source frames, in the host's units

 protected:
  // times[k] = base + k x period, saturated to the 32-bit range.
  void fillTimes(std::int64_t base);
};

// Seven consecutive source times centred on the source frame nearest to the target (a tie goes to the earlier).
class DependTimes2X : public DependTimes {
 public:
  explicit DependTimes2X(int period, int count = 7) : DependTimes(count, period) {}
  int computeTimes(int target) override;
};

// Five consecutive source times and the field parity of the target: a target near a source frame's time gets
// that frame with parity 1, one about half a period after it the same frame with parity 0.
class DependTimesDI : public DependTimes {
 public:
  explicit DependTimesDI(int period, int count = 5) : DependTimes(count, period) {}
  int computeTimes(int target) override;

  int parity = 0;  // of the last target given to computeTimes
};

class Frame {
 public:
  explicit Frame(int tolerance = 0, FrameList* sources = nullptr, DependTimes* depend = nullptr)
      : tolerance(tolerance), sources(sources), depend(depend) {}
  // Touches neither the sources nor the dependency object, which the engine owns.
  virtual ~Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Fills the frame's content for its current time from the frames in slots 0 .. depend->count - 1 of sources
  // (slot k holding times[k], or a frame at NoTime when that source was absent). Called by setFrameTime only,
  // after time has been set to the target. The base class computes nothing (kFrameNotProvided).
  virtual int computeFrame();

  // Brings the frame to `target`: 0 when it now holds target, or when its computation found its source absent
  // (the frame is then at NoTime); otherwise a FrameResult with the frame at NoTime. An exception out of a
  // computation also leaves the frame at NoTime on its way out, so half-computed content is never served.
  int setFrameTime(int target);
  // Empties the frame and, recursively, every frame of its source list (spare slots included). Returns 0.
  int clearFrameTime();

  int time = NoTime;
  int tolerance;
  FrameList* sources;
  DependTimes* depend;
};

}  // namespace rklib
