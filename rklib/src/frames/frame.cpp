#include "rklib/src/frames/frame.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "prim/core/saturate.h"

namespace rklib {

bool timesMatch(int held, int needed, int tolerance) {
  if (held == NoTime) return false;
  const std::int64_t d = static_cast<std::int64_t>(held) - needed;
  return -static_cast<std::int64_t>(tolerance) <= d && d <= tolerance;
}

DependTimes::DependTimes(int count, int period) : count(std::clamp(count, 0, kMaxFrameSlots)), period(period) {
  std::fill(std::begin(times), std::end(times), NoTime);
}

int DependTimes::computeTimes(int) {
  return kFrameNotProvided;
}

void DependTimes::fillTimes(std::int64_t base) {
  const int n = std::clamp(count, 0, kMaxFrameSlots);
  for (int k = 0; k < n; ++k) times[k] = prim::saturate<std::int32_t>(base + std::int64_t{k} * period);
}

namespace {

// The slots of a list, and the times of a dependency object, that may be walked however their counts were set.
int slotCount(const FrameList* list) {
  return std::clamp(list->count, 0, kMaxFrameSlots);
}
int timeCount(const DependTimes* depend) {
  return std::clamp(depend->count, 0, kMaxFrameSlots);
}

// Target split as q x P + r with the quotient truncated toward zero (r takes the sign of the target).
struct PeriodSplit {
  std::int64_t qp;  // q x P
  std::int64_t r;
};

PeriodSplit splitByPeriod(int target, std::int64_t p) {
  const std::int64_t q = target / p;
  return {q * p, target - q * p};
}

}  // namespace

int DependTimes2X::computeTimes(int target) {
  if (period <= 0) return kFrameNotProvided;
  const std::int64_t p = period;
  const PeriodSplit s = splitByPeriod(target, p);
  fillTimes(s.r <= p / 2 ? s.qp - 3 * p : s.qp - 2 * p);
  return kFrameOk;
}

int DependTimesDI::computeTimes(int target) {
  if (period <= 0) return kFrameNotProvided;
  const std::int64_t p = period;
  const PeriodSplit s = splitByPeriod(target, p);
  std::int64_t base = s.qp - 2 * p;
  if (s.r < p / 4) {
    parity = 1;
  } else if (s.r < (3 * p) / 4) {
    parity = 0;
  } else {
    parity = 1;
    base = s.qp - p;
  }
  fillTimes(base);
  return kFrameOk;
}

int Frame::computeFrame() {
  return kFrameNotProvided;
}

int Frame::setFrameTime(int target) {
  if (timesMatch(time, target, tolerance)) return kFrameOk;
  time = target;
  try {
    if (sources != nullptr && depend != nullptr) {
      int rc = depend->computeTimes(target);
      if (rc != kFrameOk) {
        time = NoTime;
        return rc;
      }
      // The count and the times are read again after every recursive call.
      for (int i = 0; i < std::min(timeCount(depend), slotCount(sources)); ++i) {
        const int need = depend->times[i];
        Frame** slot = sources->frames;
        const int n = slotCount(sources);
        if (timesMatch(slot[i]->time, need, tolerance)) continue;
        int j = i + 1;
        while (j < n && !timesMatch(slot[j]->time, need, tolerance)) ++j;
        if (j < n) {
          std::swap(slot[i], slot[j]);
          continue;
        }
        // Nothing holds the time: an empty frame is recomputed where it stands; otherwise the spare frame that
        // lies farthest outside the window of needed times (the first empty one at once) is swapped in.
        if (slot[i]->time != NoTime && i + 1 < n) {
          const std::int64_t lo = depend->times[0];
          const std::int64_t hi = depend->times[timeCount(depend) - 1];
          int chosen = -1;
          std::int64_t best = 0;
          for (j = i + 1; j < n; ++j) {
            const std::int64_t t = slot[j]->time;
            if (slot[j]->time == NoTime) {
              chosen = j;
              break;
            }
            const std::int64_t score = std::max(lo - t, t - hi);
            if (chosen < 0 || score > best) {
              chosen = j;
              best = score;
            }
          }
          std::swap(slot[i], slot[chosen]);
        }
        rc = slot[i]->setFrameTime(need);
        if (rc != kFrameOk) {
          time = NoTime;
          return rc;
        }
      }
    }
    const int rc = computeFrame();
    if (rc == kFrameOk) return kFrameOk;
    time = NoTime;
    return rc == kFrameAbsent ? kFrameOk : rc;
  } catch (...) {
    time = NoTime;
    throw;
  }
}

int Frame::clearFrameTime() {
  time = NoTime;
  if (sources == nullptr) return kFrameOk;
  for (int i = 0; i < slotCount(sources); ++i)
    if (sources->frames[i] != nullptr) sources->frames[i]->clearFrameTime();
  return kFrameOk;
}

}  // namespace rklib
