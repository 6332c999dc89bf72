#include "rklib/src/multiframe/sr_7frame.h"

#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// clang-format off
const SearchSet srSearchTables[3] = {
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-2, -1, 1, 2}, {-1, 1}}, {5, 4, 4, 2}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {-1, 0, 1, 2}, {0, 1}}, {6, 4, 4, 2}}},
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {-1, 1}}, {5, 4, 2, 2}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {0, 1}}, {6, 4, 2, 2}}},
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {}}, {5, 4, 2, 0}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {}}, {6, 4, 2, 0}}},
};
// clang-format on

namespace {

int copyCentre(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst) { return copyImg_8u(src, dst); }
int copyCentre(const PIMG<short>* src, PIMG<short>* dst) { return copyImg_16s(src, dst); }
int phaseOf(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy) {
  return phaseFilter_8uC1(src, dst, dx, dy);
}
int phaseOf(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy) { return phaseFilter_16sC1(src, dst, dx, dy); }

// Interim form: validates and returns the first estimates (the centre and its phase filters).
template <class T, class Log>
int sr2X7Frame(PIMG<T>* frames, int half, PIMG<T>* dst00, PIMG<T>* dst10, PIMG<T>* dst01, PIMG<T>* dst11,
               const float*, float, const float*, const int slotCounts[2], const float*, int, Log&) {
  PIMG<T>* results[4] = {dst00, dst10, dst01, dst11};
  if (half < 0) return 0;
  const PIMG<T>* f = &frames[half];
  const int w = f->width - 2 * kSr7Margin, h = f->height - 2 * kSr7Margin;
  const int u = slotCounts[0], v = slotCounts[1];
  if (w < 2 || h < 2 || u < 1 || v < 1 || u + v > 12 || half != 3) {
    for (PIMG<T>* r : results) copyCentre(f, r);
    return 0;
  }
  copyCentre(f, dst00);
  phaseOf(f, dst10, 1, 0);
  phaseOf(f, dst01, 0, 1);
  phaseOf(f, dst11, 1, 1);
  return 1;
}

}  // namespace

int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}

template <class Log>
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence, Log& log) {
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}
template <class Log>
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence, Log& log) {
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}

template int sr_2X_7Frame_16s<CandidateRecorder>(PIMG<short>*, int, PIMG<short>*, PIMG<short>*, PIMG<short>*,
                                                 PIMG<short>*, const float[4], float, const float[4], const int[2],
                                                 const float[4], int, CandidateRecorder&);
template int sr_2X_7Frame_8u<CandidateRecorder>(PIMG<unsigned char>*, int, PIMG<unsigned char>*, PIMG<unsigned char>*,
                                                PIMG<unsigned char>*, PIMG<unsigned char>*, const float[4], float,
                                                const float[4], const int[2], const float[4], int,
                                                CandidateRecorder&);

}  // namespace rklib
