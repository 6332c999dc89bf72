// The candidate seam: how a multi-frame kernel lets its tests watch every candidate it forms.
//
// A kernel that gathers candidates (pair maps or pair candidates, then a sorted insert into slots) takes a log
// policy as a template parameter and hands the log object down to the routines it calls, through their overloads
// with a trailing `Log& log` argument:
//
//   template <class Log = NoCandidateLog>
//   int someKernel(..., Log& log) {
//     ...
//     diffMap3_8u(R, P, Q, gain, xR, yR, xP, yP, xQ, yQ, cost, value, work1, work2, log);   // log.formed(...)
//     acc.insert(cost, value, payload, lo, hi, log);                                    // log.inserted(lo, hi)
//   }
//
// - `formed(former, reads, gains)` is called by every routine that forms (part of) a candidate, before it works:
//   `former` names the routine ("diffMap3_8u"), `reads` lists the images it reads at displaced positions with the
//   position of the region's first sample in each, in the routine's argument order, and `gains` the integer gains,
//   scales, pens or allowances it applies, in argument order. Each routine's header line says what it records.
// - `inserted(lo, hi)` is called by every sorted insert (`insertKMinP3_*`, the accumulators' `insert`) with the
//   slot range as the caller passed it (the accumulator then clamps it).
// - A candidate is everything formed since the previous insert: routines that build one candidate in several
//   calls (a cost from one pair, the value from another) add their reads to the same candidate, and the insert
//   closes it. A kernel may also call `formed` itself for a candidate it builds from plain primitives.
//
// NoCandidateLog, the default, records nothing: its members are empty inline functions, so a kernel instantiated
// with it compiles to the same code as one without a log. CandidateRecorder keeps every candidate in order for
// tests (counts, insertion order, symmetry of the read positions about the output sample); frameIndex() tells
// which record of a frame array a read came from.
#pragma once

#include <initializer_list>
#include <vector>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The records of the multi-frame members.
using Plane8 = PIMG<unsigned char>;
using Plane16 = PIMG<short>;
using Frame8 = PIMG3<unsigned char>;

// One image read at a displaced position: the pixels (plane 0 of a three-plane record) and the sample of that
// image under the region's first output sample.
struct CandidateRead {
  const void* image = nullptr;
  int x = 0;
  int y = 0;

  CandidateRead() = default;
  template <class T>
  CandidateRead(const PIMG<T>* record, int px, int py) : image(record ? record->data : nullptr), x(px), y(py) {}
  template <class T>
  CandidateRead(const PIMG3<T>* record, int px, int py) : image(record ? record->data[0] : nullptr), x(px), y(py) {}
};

// One candidate as the recorder saw it.
struct LoggedCandidate {
  std::vector<const char*> formers;  // the routines that formed it, in call order
  std::vector<CandidateRead> reads;  // their reads, in call order, each routine's in argument order
  std::vector<int> gains;            // their gains, likewise
  int lo = -1;                       // the slot range of the insert that closed it
  int hi = -1;
};

struct NoCandidateLog {
  static constexpr bool kRecords = false;
  void formed(const char*, std::initializer_list<CandidateRead>, std::initializer_list<int> = {}) noexcept {}
  void inserted(int, int) noexcept {}
};

class CandidateRecorder {
 public:
  static constexpr bool kRecords = true;

  void formed(const char* former, std::initializer_list<CandidateRead> reads, std::initializer_list<int> gains = {}) {
    pending_.formers.push_back(former);
    pending_.reads.insert(pending_.reads.end(), reads.begin(), reads.end());
    pending_.gains.insert(pending_.gains.end(), gains.begin(), gains.end());
  }
  void inserted(int lo, int hi) {
    pending_.lo = lo;
    pending_.hi = hi;
    candidates_.push_back(std::move(pending_));
    pending_ = LoggedCandidate{};
  }

  // The inserted candidates in insertion order.
  const std::vector<LoggedCandidate>& candidates() const { return candidates_; }
  // What was formed since the last insert (nothing after a well-formed kernel).
  const LoggedCandidate& pending() const { return pending_; }
  void clear() {
    candidates_.clear();
    pending_ = LoggedCandidate{};
  }

 private:
  std::vector<LoggedCandidate> candidates_;
  LoggedCandidate pending_;
};

// The index of the record among frames[0 .. count - 1] whose pixels the read came from, or -1.
template <class Record>
int frameIndex(const CandidateRead& read, const Record* frames, int count) {
  for (int i = 0; i < count; ++i)
    if (CandidateRead(&frames[i], 0, 0).image == read.image) return i;
  return -1;
}

}  // namespace rklib
