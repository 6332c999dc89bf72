#include "rklib/src/multiframe/field_deinterlace.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/multiframe/diff_maps.h"
#include "rklib/src/multiframe/interior_gauss.h"
#include "rklib/src/multiframe/mc_accumulator.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/records/pimg_copy.h"
#include "rklib/src/records/pimg_minmax.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr int kMaxFieldCount = 6;
// The displacement search: its block lies this far inside the field, with this range on both axes.
constexpr int kSearchMargin = 20;
constexpr int kSearchRange = 4;
// Vertical offsets of the whole-offset temporal candidates, and the half offsets.
constexpr int kTemporalRows = 2;
constexpr int kHalfColumns[4] = {-3, -1, 1, 3};
constexpr int kHalfRows[2] = {0, 1};
// Bands of rows the temporal candidates of one call may be split into, so that threads of the team that have run
// out of tiles take part of a tile still running: at most this many bands, none of fewer rows than this (every
// band recomputes two rows of the first pass on each side).
constexpr int kMaxBands = 8;
constexpr int kAutoBands = 4;
constexpr int kMinBandRows = 16;

std::atomic<int> gForcedBands{0};

// What a call asks for, with the values its member carries in its own sample width.
struct FieldSettings {
  float strength;
  float prior;
  int chromaGain;  // trunc(64 chroma weight), 8-bit (the YCbCr member)
  int count;
  float balance;
  float sigmaSpatial;
  float sigmaTemporal;
  bool diagnostic;
};

// ---- Overloads by record type, so that the three members share one body.

int gauss3x3(const PIMG<short>* src, PIMG<short>* dst) {
  return gauss3x3_16s(src, dst);
}
int gauss3x3(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst) {
  return gauss3x3_8u(src, dst);
}
int gauss3x3(const PIMG3<unsigned char>* src, PIMG<unsigned char>* dst) {
  return gauss3x3_8uP3Y(src, dst);
}

int searchMotion8(const PIMG<short>* const g[10], int x, int y, const ImgSize* size, int range, int* dx, int* dy) {
  return searchMotion8_16s(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], x, y, size, range, range, dx,
                           dy);
}
int searchMotion8(const PIMG<unsigned char>* const g[10], int x, int y, const ImgSize* size, int range, int* dx,
                  int* dy) {
  return searchMotion8_8u(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], x, y, size, range, range, dx, dy);
}

using Mask = PIMG<unsigned char>;
int accumMin(const PIMG<short>* f, int x, int y, PIMG<short>* acc, Mask* m) {
  return accumMin_16s(f, x, y, acc, m);
}
int accumMax(const PIMG<short>* f, int x, int y, PIMG<short>* acc, Mask* m) {
  return accumMax_16s(f, x, y, acc, m);
}
int accumMin(const PIMG<unsigned char>* f, int x, int y, PIMG<unsigned char>* acc, Mask* m) {
  return accumMin_8u(f, x, y, acc, m);
}
int accumMax(const PIMG<unsigned char>* f, int x, int y, PIMG<unsigned char>* acc, Mask* m) {
  return accumMax_8u(f, x, y, acc, m);
}
int accumMin(const PIMG3<unsigned char>* f, int x, int y, PIMG3<unsigned char>* acc, Mask* m) {
  return accumMin_8u_P3(f, x, y, acc, m);
}
int accumMax(const PIMG3<unsigned char>* f, int x, int y, PIMG3<unsigned char>* acc, Mask* m) {
  return accumMax_8u_P3(f, x, y, acc, m);
}

// Copies the w x h window at (x, y) of every plane of src to the origin of dst.
template <class Field>
void copyWindow(const Field* src, int x, int y, Field* dst, int w, int h) {
  for (int p = 0; p < planeCount(src); ++p) {
    const auto s = planeRecord(src, p);
    const auto d = planeRecord(dst, p);
    checkStatus(prim::copy(s.row(y) + x, s.step, d.data, d.step, prim::Size{w, h}), MemoryException{});
  }
}

// Rows 0 .. h - 2 of every plane of lines = the rounded mean of centre rows r and r + 1; row h - 1 repeats the
// centre's last row (it has no row below).
template <class Field>
void lineAverage(const Field* centre, Field* lines) {
  const int w = centre->width, h = centre->height;
  for (int p = 0; p < planeCount(centre); ++p) {
    const auto c = planeRecord(centre, p);
    const auto l = planeRecord(lines, p);
    if (h > 1) averageRegions(c.data, c.step, c.row(1), c.step, l.data, l.step, prim::Size{w, h - 1});
    checkStatus(prim::copy(c.row(h - 1), c.step, l.row(h - 1), l.step, prim::Size{w, 1}), MemoryException{});
  }
}

// ---- The members.

// One-plane members: the line average as initial estimate, the scalar maps, horizontal offsets -3 .. 3.
template <class T>
struct OnePlane {
  using Field = PIMG<T>;
  using Luma = PIMG<T>;
  using Acc = McAccumulator2X<T>;
  static constexpr int kTemporalColumns = 3;

  static void initialEstimate(const Field* centre, Field* lines) { lineAverage(centre, lines); }

  template <class Log>
  static void spatialMap(const Field* F, const Luma* Gc, const Luma* Gs, const ImgSize* size, const FieldSettings&,
                         T scale, T pen, int x0, int y0, int xu, int yu, int xv, int yv, Luma* cost, Luma* payload,
                         Field* value, Luma* spare, Log& log) {
    if constexpr (sizeof(T) == 1)
      diffMapFieldS_8u(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value, spare, log);
    else
      diffMapFieldS_16s(F, Gc, Gs, size, scale, pen, x0, y0, xu, yu, xv, yv, cost, payload, value, spare, log);
  }

  template <class Log>
  static void temporalMap(const Field* F, const Luma* Gc, const Luma* Gs, int x0, int y0, const ImgSize* size,
                          const FieldSettings&, T scale, const Field* P, const Luma* Pg, int xp, int yp, const Field* Q,
                          const Luma* Qg, int xq, int yq, const Field* M, const Luma* Mg, int xm, int ym, Luma* cost,
                          Luma* payload, Field* value, Luma* scratch, Log& log) {
    if constexpr (sizeof(T) == 1)
      diffMapFieldT_8u(F, Gc, Gs, x0, y0, size, scale, P, Pg, xp, yp, Q, Qg, xq, yq, M, Mg, xm, ym, cost, payload,
                       value, scratch, log);
    else
      diffMapFieldT_16s(F, Gc, Gs, x0, y0, size, scale, P, Pg, xp, yp, Q, Qg, xq, yq, M, Mg, xm, ym, cost, payload,
                        value, scratch, log);
  }

  // Rows first .. last - 1 of temporalMap, cost and payload holding region row max(0, first - 2) at their row 0.
  static constexpr bool kBanded = true;
  static void temporalRows(const Luma* Gc, const Luma* Gs, int x0, int y0, const ImgSize* size, int first, int last,
                           T scale, const Field* P, const Luma* Pg, int xp, int yp, const Luma* Qg, int xq, int yq,
                           const Luma* Mg, int xm, int ym, Luma* cost, Luma* payload, Field* value) {
    if constexpr (sizeof(T) == 1)
      diffMapFieldTRows_8u(Gc, Gs, x0, y0, size, first, last, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost,
                           payload, value);
    else
      diffMapFieldTRows_16s(Gc, Gs, x0, y0, size, first, last, scale, P, Pg, xp, yp, Qg, xq, yq, Mg, xm, ym, cost,
                            payload, value);
  }

  // The plane the diagnostic confidence map goes to.
  static PIMG<T> diagnosticPlane(const Field* f) { return *f; }
};

// The YCbCr member: the vertical half-row phase filter as initial estimate (the line average where it does not
// reach), the three-plane maps with their chroma term and smoothing, horizontal offsets -4 .. 4.
struct YCbCr {
  using T = unsigned char;
  using Field = PIMG3<unsigned char>;
  using Luma = PIMG<unsigned char>;
  using Acc = McAccumulator;
  static constexpr int kTemporalColumns = 4;

  static void initialEstimate(const Field* centre, Field* lines) {
    lineAverage(centre, lines);
    phaseFilter_8uC3(centre, lines, 0, 1);
  }

  template <class Log>
  static void spatialMap(const Field* F, const Luma* Gc, const Luma* Gs, const ImgSize* size, const FieldSettings& s,
                         T scale, T pen, int x0, int y0, int xu, int yu, int xv, int yv, Luma* cost, Luma* payload,
                         Field* value, Luma* work, Log& log) {
    diffMapFieldS_8uP3(F, Gc, Gs, size, s.sigmaSpatial, static_cast<T>(s.chromaGain), scale, pen, x0, y0, xu, yu, xv,
                       yv, cost, payload, value, work, log);
  }

  template <class Log>
  static void temporalMap(const Field* F, const Luma* Gc, const Luma* Gs, int x0, int y0, const ImgSize* size,
                          const FieldSettings& s, T scale, const Field* P, const Luma* Pg, int xp, int yp,
                          const Field* Q, const Luma* Qg, int xq, int yq, const Field* M, const Luma* Mg, int xm,
                          int ym, Luma* cost, Luma* payload, Field* value, Luma* work, Log& log) {
    diffMapFieldT_8uP3(F, Gc, Gs, x0, y0, size, s.sigmaTemporal, static_cast<T>(s.chromaGain), scale, P, Pg, xp, yp, Q,
                       Qg, xq, yq, M, Mg, xm, ym, cost, payload, value, work, log);
  }

  static PIMG<T> diagnosticPlane(const Field* f) { return planeRecord(f, 2); }
  // Its temporal candidates run over the whole region only.
  static constexpr bool kBanded = false;
};

// The member that works on a field type.
template <class Field>
struct MemberOfField;
template <class T>
struct MemberOfField<PIMG<T>> {
  using type = OnePlane<T>;
};
template <>
struct MemberOfField<PIMG3<unsigned char>> {
  using type = YCbCr;
};

}  // namespace

template <class Field>
struct FieldWorkspace<Field>::Images {
  using Member = typename MemberOfField<Field>::type;
  using Luma = typename Member::Luma;
  using Acc = typename Member::Acc;

  // The ten smoothed images of the field's size (centre, initial estimate, t-1 .. t-4, t+1 .. t+4) and the region
  // images, as views of blocks that grow to the largest call; the accumulator for the call's region, count and
  // diagnostic flag.
  Luma smoothed[10];
  Luma cost, payload, scratch;
  Field value, lower, upper;
  Mask mask;
  std::unique_ptr<Acc> acc;
  // Each band of the temporal candidates forms its maps in images of its own (sized by prepareBands).
  struct Band {
    Luma cost, payload;
    Field value;
  };
  Band bands[kMaxBands];

  // Makes the images ready for a call: blocks grown when too small, the accumulator refitted to the call's region
  // (built anew for another count or flag, or a region its memory cannot hold), its cost slots emptied (value slots
  // of empty slots weigh nothing, whatever they hold).
  void prepare(int fw, int fh, int n, bool diag) {
    const int rw = fw - 2 * kFieldMargin, rh = fh - 2 * kFieldMargin;
    for (int k = 0; k < 10; ++k) smoothed[k] = grown(smoothedBlocks[k].get(), fw, fh);
    cost = grown(costBlock.get(), rw, rh);
    payload = grown(payloadBlock.get(), rw, rh);
    scratch = grown(scratchBlock.get(), rw, rh);
    value = grown(valueBlock.get(), rw, rh);
    lower = grown(lowerBlock.get(), rw, rh);
    upper = grown(upperBlock.get(), rw, rh);
    mask = grown(maskBlock.get(), rw, rh);
    if (acc && acc->count() == n && diag == diagnostic && acc->refit(rw, rh, kFieldMargin, kFieldMargin)) return;
    acc.reset();
    acc = std::make_unique<Acc>(rw, rh, kFieldMargin, kFieldMargin, n, true, diag);
    diagnostic = diag;
  }

  // Makes the images of `count` bands ready, each w x rows.
  void prepareBands(int count, int w, int rows) {
    for (int k = 0; k < count; ++k) {
      bands[k].cost = grown(bandBlocks[k].cost.get(), w, rows);
      bands[k].payload = grown(bandBlocks[k].payload.get(), w, rows);
      bands[k].value = grown(bandBlocks[k].value.get(), w, rows);
    }
  }

 private:
  template <class Record>
  static Record grown(Record* block, int w, int h) {
    coverWork(block, w, h);
    return workView(*block, w, h);
  }

  ScopedImg<Luma> smoothedBlocks[10];
  ScopedImg<Luma> costBlock, payloadBlock, scratchBlock;
  ScopedImg<Field> valueBlock, lowerBlock, upperBlock;
  ScopedImg<Mask> maskBlock;
  struct BandBlocks {
    ScopedImg<Luma> cost, payload;
    ScopedImg<Field> value;
  };
  BandBlocks bandBlocks[kMaxBands];
  bool diagnostic = false;
};

template <class Field>
FieldWorkspace<Field>::FieldWorkspace() : images_(std::make_unique<Images>()) {}
template <class Field>
FieldWorkspace<Field>::~FieldWorkspace() = default;

template class FieldWorkspace<PIMG<short>>;
template class FieldWorkspace<PIMG<unsigned char>>;
template class FieldWorkspace<PIMG3<unsigned char>>;

namespace {

// One temporal candidate: the value field P, its partner Q and the field M on the other side of t, each with its
// smoothed image and its offset from the output sample.
template <class Member>
struct TemporalRead {
  const typename Member::Field* field;
  const typename Member::Luma* smoothed;
  int dx, dy;
};

// The cost scale of a candidate: trunc(weight x base + 0.499), held in the member's sample width; a temporal
// candidate's weight is the length of its (horizontal, vertical) weight pair.
template <class T>
T candidateScale(float weight, int base) {
  return prim::truncate<T>(static_cast<double>(weight) * base + 0.499);
}
template <class T>
T candidateScale(float horizontal, float vertical, int base) {
  return candidateScale<T>(std::sqrt(horizontal * horizontal + vertical * vertical), base);
}

// One temporal candidate: its cost scale and its three reads.
template <class Member>
struct TemporalCandidate {
  SampleOf<typename Member::Luma> scale;
  TemporalRead<Member> p, q, o;
};

// A backward and a forward candidate per whole offset, and likewise per half offset.
template <class Member>
constexpr std::size_t kTemporalCount =
    static_cast<std::size_t>(2 * (2 * Member::kTemporalColumns + 1) * (2 * kTemporalRows + 1)) +
    2 * std::size(kHalfColumns) * std::size(kHalfRows);
template <class Member>
using TemporalList = std::array<TemporalCandidate<Member>, kTemporalCount<Member>>;

// The temporal candidates in the order they are inserted, around the global displacement (gx, gy), with T = Tb.
template <class Member>
TemporalList<Member> temporalCandidates(const typename Member::Field* const fields[9],
                                        const typename Member::Luma* const g[10], int gx, int gy, int Tb) {
  using T = SampleOf<typename Member::Luma>;
  TemporalList<Member> list{};
  std::size_t n = 0;
  // fields[1 .. 4] are t-1 .. t-4 and fields[5 .. 8] t+1 .. t+4; g[k + 1] is the smoothed image of fields[k].
  const auto at = [&](int k, int dx, int dy) { return TemporalRead<Member>{fields[k], g[k + 1], dx, dy}; };
  constexpr int m1 = 1, m2 = 2, m4 = 4, p1 = 5, p2 = 6, p4 = 8;
  const int R = Member::kTemporalColumns;
  for (int j = -R; j <= R; ++j)
    for (int i = -kTemporalRows; i <= kTemporalRows; ++i) {
      const T scale = candidateScale<T>(kFieldTemporalH[std::abs(j)], kFieldTemporalV[std::abs(i)], Tb);
      list[n++] = {scale, at(m1, j - gx, i - gy), at(m2, 2 * j - 2 * gx, 2 * i - 2 * gy), at(p1, gx - j, gy - i)};
      list[n++] = {scale, at(p1, j + gx, i + gy), at(p2, 2 * j + 2 * gx, 2 * i + 2 * gy), at(m1, -j - gx, -i - gy)};
    }
  for (const int j : kHalfColumns)
    for (const int i : kHalfRows) {
      const T scale = candidateScale<T>(kFieldHalfH[std::abs(j)], kFieldHalfV[0], Tb);
      list[n++] = {scale, at(m2, j - 2 * gx, i - 2 * gy), at(m4, 2 * j - 4 * gx, 2 * i - 1 - 4 * gy),
                   at(p2, 2 * gx - j, 1 + 2 * gy - i)};
      list[n++] = {scale, at(p2, j + 2 * gx, i + 2 * gy), at(p4, 2 * j + 4 * gx, 2 * i - 1 + 4 * gy),
                   at(m2, -j - 2 * gx, 1 - i - 2 * gy)};
    }
  assert(n == list.size());
  return list;
}

// How many bands of rows the temporal candidates of a region `rows` tall run in: 1 (the whole region on the
// calling thread) outside a team of several threads, for the member that has no banded maps, or with a candidate
// log (whose record is the whole region's); else a few bands of at least kMinBandRows rows. The test hook's count
// applies to every call that may be banded.
template <class Member, class Log>
int temporalBands(int rows) {
  if constexpr (!Member::kBanded || !std::is_same_v<Log, NoCandidateLog>) {
    return 1;
  } else {
    const int forced = gForcedBands.load(std::memory_order_relaxed);
    if (forced > 0) return std::clamp(std::min(forced, rows), 1, kMaxBands);
    const int team = omp_in_parallel() ? omp_get_num_threads() : 1;
    if (team < 2) return 1;
    return std::clamp(rows / kMinBandRows, 1, std::min(kAutoBands, team));
  }
}

// The temporal candidates over bands of the region's rows, one task per band: each band forms every candidate's
// map for its rows in its own images and inserts those rows, in the candidates' order, so that every sample sees
// the inserts of the whole-region run. Threads of the team waiting for work take bands of a running call.
template <class Member>
void temporalInBands(const TemporalList<Member>& list, const typename Member::Luma* Gc,
                     const typename Member::Luma* Gs, const ImgSize& region, int bands, int lastSlot,
                     typename FieldWorkspace<typename Member::Field>::Images& work) {
  using Luma = typename Member::Luma;
  using Field = typename Member::Field;
  constexpr int kHalo = 2;  // the 5x5 mean's rows around a band, which its maps start with
  const int rw = region.width, rh = region.height, m = kFieldMargin;
  work.prepareBands(bands, rw, (rh + bands - 1) / bands + 2 * kHalo);
  auto& acc = *work.acc;
  runBandTasks(bands, rh, [&](int b, int first, int last) {
    const int from = first - std::max(first - kHalo, 0), rows = last - first;
    auto& own = work.bands[b];
    const Luma cost{own.cost.row(from), own.cost.step, rw, rows};
    const Luma payload{own.payload.row(from), own.payload.step, rw, rows};
    const Field value{own.value.row(from), own.value.step, rw, rows};
    for (const auto& c : list) {
      Member::temporalRows(Gc, Gs, m, m, &region, first, last, c.scale, c.p.field, c.p.smoothed, m + c.p.dx,
                           m + c.p.dy, c.q.smoothed, m + c.q.dx, m + c.q.dy, c.o.smoothed, m + c.o.dx, m + c.o.dy,
                           &own.cost, &own.payload, &own.value);
      acc.insertRows(&cost, &value, &payload, 0, lastSlot, first, last);
    }
  });
}

template <class Member, class Log>
int deinterlaceField(const typename Member::Field* const fields[9], typename Member::Field* fieldOut,
                     typename Member::Field* linesOut, const FieldSettings& s, Log& log,
                     typename FieldWorkspace<typename Member::Field>::Images& work) {
  using Field = typename Member::Field;
  using Luma = typename Member::Luma;
  using T = SampleOf<Luma>;
  using Acc = typename Member::Acc;
  const Field* centre = fields[0];
  const int w = centre->width, h = centre->height;

  // The field output first takes the centre (sized to it; MemoryException when it cannot be). An empty centre has
  // no samples to move, which the copy reports.
  const prim::Status copied = copyImg(centre, fieldOut);
  if (static_cast<long long>(w) * h > 0 && planeRecord(centre, 0).data != nullptr)
    checkStatus(copied, MemoryException{});
  if (!holds(centre, w, h) || !holds(linesOut, w, h)) return 0;
  const int rw = w - 2 * kFieldMargin, rh = h - 2 * kFieldMargin;
  if (rw < 2 || rh < 2 || s.count < 1 || s.count > kMaxFieldCount) {
    copyWindow(centre, 0, 0, linesOut, w, h);
    return 0;
  }
  for (int k = 1; k < 9; ++k)
    if (fields[k] == nullptr || !holds(fields[k], w, h)) return 0;

  Member::initialEstimate(centre, linesOut);
  if (!(s.strength >= 0.50001f)) return 1;  // the initial estimate only (NaN too)

  // The ten smoothed images: centre, initial estimate, t-1 .. t-4, t+1 .. t+4 (the search's order). Their outer
  // ring stays unwritten; nothing reads it.
  work.prepare(w, h, s.count, s.diagnostic);
  const Luma* g[10];
  const Field* sources[10] = {centre,    linesOut,  fields[1], fields[2], fields[3],
                              fields[4], fields[5], fields[6], fields[7], fields[8]};
  for (int k = 0; k < 10; ++k) {
    gauss3x3(sources[k], &work.smoothed[k]);
    g[k] = &work.smoothed[k];
  }
  const Luma *Gc = g[0], *Gs = g[1];
  Luma* cost = &work.cost;
  Luma* payload = &work.payload;
  Luma* scratch = &work.scratch;
  Field* value = &work.value;
  Acc& acc = *work.acc;
  const int last = s.count - 1;
  const ImgSize region = makeSize(rw, rh);
  const int m = kFieldMargin;

  // Spatial candidates along five directions inside the centre field.
  const double balance = s.balance;
  if (balance < 0.95) {
    const int S = s.balance < 0.5f ? 64 : prim::truncate<int>(128.f * s.balance);
    const T pen = prim::truncate<T>(s.strength);
    for (int k = 0; k < 5; ++k) {
      const int dx = kFieldSpatialColumns[k], dy = kFieldSpatialRows[k];
      const T scale = candidateScale<T>(kFieldSpatialWeights[k], S);
      Member::spatialMap(centre, Gc, Gs, &region, s, scale, pen, m, m, m + dx, m + dy, m - dx, m + dy + 1, cost,
                         payload, value, scratch, log);
      acc.insert(cost, value, payload, 0, last, log);
    }
  }

  // The spatial candidates lie between the centre samples above and below.
  Field* lower = &work.lower;
  Field* upper = &work.upper;
  copyWindow(centre, m, m + 1, lower, rw, rh);
  copyWindow(centre, m, m + 1, upper, rw, rh);
  [[maybe_unused]] const int folded =
      accumMin(centre, m, m, lower, &work.mask) | accumMax(centre, m, m, upper, &work.mask);
  assert(folded == 0);  // the bounds are the region's size, the centre holds the window
  acc.clampSlots(lower, upper, 0, last);

  // Temporal candidates around one global displacement per field.
  if (balance > 0.05) {
    int gx = 0, gy = 0;
    const ImgSize block = makeSize(w - 2 * kSearchMargin, h - 2 * kSearchMargin);
    searchMotion8(g, kSearchMargin, kSearchMargin, &block, kSearchRange, &gx, &gy);
    const int Tb = s.balance > 0.5f ? 64 : prim::truncate<int>(128.f * (1.f - s.balance));
    const auto list = temporalCandidates<Member>(fields, g, gx, gy, Tb);
    if (const int bands = temporalBands<Member, Log>(rh); bands > 1) {
      if constexpr (Member::kBanded) temporalInBands<Member>(list, Gc, Gs, region, bands, last, work);
    } else {
      for (const auto& c : list) {
        Member::temporalMap(centre, Gc, Gs, m, m, &region, s, c.scale, c.p.field, c.p.smoothed, m + c.p.dx,
                            m + c.p.dy, c.q.field, c.q.smoothed, m + c.q.dx, m + c.q.dy, c.o.field, c.o.smoothed,
                            m + c.o.dx, m + c.o.dy, cost, payload, value, scratch, log);
        acc.insert(cost, value, payload, 0, last, log);
      }
    }
  }

  acc.finish(s.strength, s.prior, linesOut, nullptr, 0, last);
  if (s.diagnostic) {
    const auto* conf = acc.confidenceMap();
    for (Field* out : {linesOut, fieldOut}) {
      const auto plane = Member::diagnosticPlane(out);
      checkStatus(prim::copy(conf->data, conf->step, plane.row(m) + m, plane.step, prim::Size{rw, rh}),
                  MemoryException{});
    }
  }
  return 1;
}

FieldSettings settings(float strength, float prior, float chromaWeight, int count, float balance, const float* sigmas,
                       int diagnostic) {
  return FieldSettings{strength,
                       prior,
                       prim::truncate<unsigned char>(64.f * chromaWeight),
                       count,
                       balance,
                       sigmas != nullptr ? sigmas[0] : 0.f,
                       sigmas != nullptr ? sigmas[1] : 0.f,
                       diagnostic != 0};
}

// A call with the caller's workspace, or with one of its own.
template <class Field, class Log>
int runField(const Field* const fields[9], Field* fieldOut, Field* linesOut, const FieldSettings& s, Log& log,
             FieldWorkspace<Field>* workspace) {
  using Member = typename MemberOfField<Field>::type;
  if (workspace != nullptr) return deinterlaceField<Member>(fields, fieldOut, linesOut, s, log, workspace->images());
  typename FieldWorkspace<Field>::Images own;
  return deinterlaceField<Member>(fields, fieldOut, linesOut, s, log, own);
}

}  // namespace

template <class Log>
int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic, Log& log) {
  const PIMG<short>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  return runField(fields, fieldOut, linesOut, settings(strength, prior, 0.f, count, balance, nullptr, diagnostic), log,
                  static_cast<FieldWorkspace<PIMG<short>>*>(nullptr));
}

template <class Log>
int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic, Log& log) {
  const PIMG<unsigned char>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  return runField(fields, fieldOut, linesOut, settings(strength, prior, 0.f, count, balance, nullptr, diagnostic), log,
                  static_cast<FieldWorkspace<PIMG<unsigned char>>*>(nullptr));
}

template <class Log>
int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic, Log& log) {
  const PIMG3<unsigned char>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  return runField(fields, fieldOut, linesOut,
                  settings(strength, prior, chromaWeight, count, balance, sigmas, diagnostic), log,
                  static_cast<FieldWorkspace<PIMG3<unsigned char>>*>(nullptr));
}

int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic) {
  NoCandidateLog log;
  return sr_DIField_16s(centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4, fieldOut, linesOut, strength, prior, count,
                        balance, diagnostic, log);
}

int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic) {
  NoCandidateLog log;
  return sr_DIField_8u(centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4, fieldOut, linesOut, strength, prior, count,
                       balance, diagnostic, log);
}

int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic) {
  NoCandidateLog log;
  return sr_DIFieldYCbCr(centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4, fieldOut, linesOut, strength, prior,
                         chromaWeight, count, balance, sigmas, diagnostic, log);
}

int sr_DIField_16s(const PIMG<short>* centre, const PIMG<short>* fm1, const PIMG<short>* fm2, const PIMG<short>* fm3,
                   const PIMG<short>* fm4, const PIMG<short>* fp1, const PIMG<short>* fp2, const PIMG<short>* fp3,
                   const PIMG<short>* fp4, PIMG<short>* fieldOut, PIMG<short>* linesOut, float strength, float prior,
                   int count, float balance, int diagnostic, FieldWorkspace<PIMG<short>>& workspace) {
  const PIMG<short>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  NoCandidateLog log;
  return runField(fields, fieldOut, linesOut, settings(strength, prior, 0.f, count, balance, nullptr, diagnostic), log,
                  &workspace);
}

int sr_DIField_8u(const PIMG<unsigned char>* centre, const PIMG<unsigned char>* fm1, const PIMG<unsigned char>* fm2,
                  const PIMG<unsigned char>* fm3, const PIMG<unsigned char>* fm4, const PIMG<unsigned char>* fp1,
                  const PIMG<unsigned char>* fp2, const PIMG<unsigned char>* fp3, const PIMG<unsigned char>* fp4,
                  PIMG<unsigned char>* fieldOut, PIMG<unsigned char>* linesOut, float strength, float prior, int count,
                  float balance, int diagnostic, FieldWorkspace<PIMG<unsigned char>>& workspace) {
  const PIMG<unsigned char>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  NoCandidateLog log;
  return runField(fields, fieldOut, linesOut, settings(strength, prior, 0.f, count, balance, nullptr, diagnostic), log,
                  &workspace);
}

int sr_DIFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* fm1,
                    const PIMG3<unsigned char>* fm2, const PIMG3<unsigned char>* fm3, const PIMG3<unsigned char>* fm4,
                    const PIMG3<unsigned char>* fp1, const PIMG3<unsigned char>* fp2, const PIMG3<unsigned char>* fp3,
                    const PIMG3<unsigned char>* fp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                    float strength, float prior, float chromaWeight, int count, float balance, const float sigmas[2],
                    int diagnostic, FieldWorkspace<PIMG3<unsigned char>>& workspace) {
  const PIMG3<unsigned char>* const fields[9] = {centre, fm1, fm2, fm3, fm4, fp1, fp2, fp3, fp4};
  NoCandidateLog log;
  return runField(fields, fieldOut, linesOut,
                  settings(strength, prior, chromaWeight, count, balance, sigmas, diagnostic), log, &workspace);
}

#define QV_FIELD_DEINTERLACE_LOG(Log)                                                                                 \
  template int sr_DIField_16s<Log>(const PIMG<short>*, const PIMG<short>*, const PIMG<short>*, const PIMG<short>*,    \
                                   const PIMG<short>*, const PIMG<short>*, const PIMG<short>*, const PIMG<short>*,    \
                                   const PIMG<short>*, PIMG<short>*, PIMG<short>*, float, float, int, float, int,     \
                                   Log&);                                                                             \
  template int sr_DIField_8u<Log>(const PIMG<unsigned char>*, const PIMG<unsigned char>*, const PIMG<unsigned char>*, \
                                  const PIMG<unsigned char>*, const PIMG<unsigned char>*, const PIMG<unsigned char>*, \
                                  const PIMG<unsigned char>*, const PIMG<unsigned char>*, const PIMG<unsigned char>*, \
                                  PIMG<unsigned char>*, PIMG<unsigned char>*, float, float, int, float, int, Log&);   \
  template int sr_DIFieldYCbCr<Log>(                                                                                  \
      const PIMG3<unsigned char>*, const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,                          \
      const PIMG3<unsigned char>*, const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,                          \
      const PIMG3<unsigned char>*, const PIMG3<unsigned char>*, const PIMG3<unsigned char>*, PIMG3<unsigned char>*,   \
      PIMG3<unsigned char>*, float, float, float, int, float, const float*, int, Log&);
QV_FIELD_DEINTERLACE_LOG(NoCandidateLog)
QV_FIELD_DEINTERLACE_LOG(CandidateRecorder)
#undef QV_FIELD_DEINTERLACE_LOG

namespace hooks {
void forceFieldBands(int bands) {
  gForcedBands.store(std::max(bands, 0), std::memory_order_relaxed);
}
}  // namespace hooks

}  // namespace rklib
