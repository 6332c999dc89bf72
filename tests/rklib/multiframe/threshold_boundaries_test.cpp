// Every threshold of the video kernels, frame functions and engines at its boundary: a float argument equal to the
// literal gets the behaviour named for that literal (a single-precision compare), except where the compare is
// documented in double precision, where the float's own value decides (0.05f lies above 0.05, 0.95f below 0.95,
// 0.51f below 0.51, 1.05f below 1.05). Each row runs the kernel at the literal and at the nearest float beyond it.
// Infinite strengths follow the weight formula: every slot weighs alike, as for the largest finite strength.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "rkdll/src/engines/engine_entry.h"
#include "rklib/src/frames/frame_sequence.h"
#include "rklib/src/multiframe/field_deinterlace.h"
#include "rklib/src/multiframe/field_deinterlace9.h"
#include "rklib/src/multiframe/mc_temporal_filter.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/multiframe/sn2x.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "rklib/src/multiframe/sr_7luma.h"
#include "rklib/src/multiframe/sr_nframe.h"
#include "rklib/src/multiframe/temporal_filter.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/phase_images.h"
#include "tests/support/pimg_samples.h"

using namespace rklib;

namespace {

using qvtest::TestFrame;
using qvtest::TestPlane;
using u8 = unsigned char;
constexpr float kUp = std::numeric_limits<float>::infinity();
constexpr float kDown = -std::numeric_limits<float>::infinity();

// ---- Probes: does the step guarded by the threshold act for this value?

bool sn2xRefines(float s) {
  TestFrame<u8> src(40, 36);
  src.random(0, 256, 3);
  qvtest::PhaseImages out(40, 36);
  const float strength[4] = {0, s, 0, 0}, prior[4] = {1, 1, 1, 1};
  sn2x_8uYUV(&src.view, &out.img[0], &out.img[1], &out.img[2], &out.img[3], strength, prior, 1);
  const auto filters = qvtest::PhaseImages::filtersOf(src.view);
  return qvtest::pixels3(out.img[1]) != qvtest::pixels3(filters.img[1]);
}

bool gaussSmooths(float sigma) {
  TestPlane<u8> img(20, 20), work(20, 20);
  img.random(0, 256, 5);
  const auto before = qvtest::pixels(img.view);
  gaussIfWide(&img.view, sigma, &work.view);
  return qvtest::pixels(img.view) != before;
}

bool unsharpSharpens(float gain) {
  TestPlane<u8> img(32, 32);
  img.random(0, 256, 7);
  const auto before = qvtest::pixels(img.view);
  UnsharpMask mask;
  mask.apply_8u(&img.view, gain, 0);
  return qvtest::pixels(img.view) != before;
}

// The temporal filter turns the frames into their detail images once it runs past its threshold.
template <class T>
bool temporalFilterRuns(float strength) {
  qvtest::MovingScene<T> scene(3, 30, 30, 1, 1, 9, sizeof(T) == 1 ? 1 : 128);
  const auto before = scene.bytes();
  ScopedImg<PIMG3<T>> dst;
  if constexpr (sizeof(T) == 1)
    sr_filt_NFrameYCbCr(scene.records.data(), 1, dst.get(), strength, 0.5f, 3, 0, 0, 0);
  else
    sr_filt_NFrameYCbCr_16s(scene.records.data(), 1, dst.get(), strength, 0.5f, 3, 0, 0, 0);
  return scene.bytes() != before;
}

// The motion-compensated filter forms candidates once it runs past its threshold (near it the weights reach exact
// matches only, so that the picture alone may not show it).
bool mcFilterRuns(float strength) {
  qvtest::MovingScene<u8> scene(3, 48, 48, 1, 0, 11, 1, 6);
  ScopedImg<PIMG3<u8>> dst;
  const int slots[2] = {2, 2}, range[2] = {4, 4};
  CandidateRecorder log;
  sr_filtMC_NFrameYCbCr(scene.records.data(), 1, dst.get(), strength, 1.f, 0.25f, 1.f, slots, 0.65f, range, 0, log);
  return !log.candidates().empty();
}

// Phase (1, 0) of the seven-frame kernel with strength s for that phase only.
std::vector<u8> sevenFramePhase(float s) {
  std::vector<std::unique_ptr<TestPlane<u8>>> owners;
  std::vector<PIMG<u8>> frames;
  for (int i = 0; i < 7; ++i) {
    owners.push_back(std::make_unique<TestPlane<u8>>(70, 64));
    owners.back()->random(0, 256, 20 + i);
    frames.push_back(owners.back()->view);
  }
  TestPlane<u8> p00(70, 64), p10(70, 64), p01(70, 64), p11(70, 64);
  const float strength[4] = {0, s, 0, 0}, prior[4] = {0.25f, 0.25f, 0.25f, 0.25f},
              balance[4] = {0.65f, 0.65f, 0.65f, 0.65f};
  const int slots[2] = {2, 2};
  sr_2X_7Frame_8u(frames.data(), 3, &p00.view, &p10.view, &p01.view, &p11.view, strength, 1.f, prior, slots, balance,
                  0);
  return qvtest::pixels(p10.view);
}
bool sevenFrameBlends(float s) {
  return sevenFramePhase(s) != sevenFramePhase(0.f);
}

// Phase (1, 0) of the N-frame kernel forms candidates when it is blended.
bool nFrameBlends(float s) {
  qvtest::MovingScene<u8> scene(7, 60, 56, 1, 0, 13, 1, 8);
  qvtest::PhaseImages out(60, 56);
  const float strength[4] = {0, s, 0, 0}, prior[4] = {0.25f, 0.25f, 0.25f, 0.25f}, chroma[4] = {1, 1, 1, 1},
              balance[4] = {0.65f, 0.65f, 0.65f, 0.65f};
  const int slots[2] = {2, 2};
  CandidateRecorder log;
  sr_2X_NFrameYCbCr(scene.records.data(), 3, &out.img[0], &out.img[1], &out.img[2], &out.img[3], strength, 1.f, prior,
                    chroma, slots, balance, 0, log);
  return !log.candidates().empty();
}

std::vector<u8> sevenLumaPhase(float s) {
  qvtest::FrameSequence seq(3, 66, 50, 1, 2, 4);
  qvtest::PhaseImages out(66, 50);
  const float strength[4] = {s, 0, 0, 0}, prior[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  sr_2X_7YFrameYCbCr(seq.records.data(), 3, &out.img[0], &out.img[1], &out.img[2], &out.img[3], strength, prior, 4, 0);
  return qvtest::pixels3(out.img[0]);
}
bool sevenLumaRefines(float s) {
  return sevenLumaPhase(s) != sevenLumaPhase(0.f);
}

// Nine random fields of one plane (centre, t-1 .. t-4, t+1 .. t+4) and the field deinterlacer's two outputs.
struct PlaneFields {
  std::vector<std::unique_ptr<TestPlane<u8>>> owners;
  TestPlane<u8> fieldOut{96, 84}, linesOut{96, 84};
  PlaneFields() {
    for (int k = 0; k < 9; ++k) {
      owners.push_back(std::make_unique<TestPlane<u8>>(96, 84));
      owners.back()->random(0, 256, 40 + k);
    }
  }
  template <class Log>
  std::vector<u8> run(float b, float x, Log& log) {
    const PIMG<u8>* f[9];
    for (int k = 0; k < 9; ++k) f[k] = &owners[k]->view;
    sr_DIField_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], &fieldOut.view, &linesOut.view, b, 0.03f, 3, x,
                  0, log);
    return qvtest::pixels(linesOut.view);
  }
};
bool fieldBlends(float b) {
  PlaneFields f;
  NoCandidateLog log;
  return f.run(b, 0.65f, log) != f.run(0.f, 0.65f, log);
}
// Whether candidates of the kind named by former's prefix are formed at balance x.
bool fieldForms(const char* former, float x) {
  PlaneFields f;
  CandidateRecorder log;
  f.run(4.f, x, log);
  for (const LoggedCandidate& c : log.candidates())
    if (!c.formers.empty() && std::strncmp(c.formers[0], former, std::strlen(former)) == 0) return true;
  return false;
}

// Nine random three-plane fields and the nine-field deinterlacer's outputs for e, f (g = h = 0.25, four slots).
struct NineFields {
  std::vector<std::unique_ptr<TestFrame<u8>>> owners;
  TestFrame<u8> fieldOut{70, 50}, linesOut{70, 50};
  NineFields() {
    for (int k = 0; k < 9; ++k) {
      owners.push_back(std::make_unique<TestFrame<u8>>(70, 50));
      owners.back()->random(0, 256, 60 + k);
    }
  }
  void run(float e, float f, CandidateRecorder* log = nullptr) {
    const PIMG3<u8>* v[9];
    for (int k = 0; k < 9; ++k) v[k] = &owners[k]->view;
    if (log != nullptr)
      sr_DI9YFieldYCbCr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], &fieldOut.view, &linesOut.view, 0, e, f,
                        0.25f, 0.25f, 4, *log);
    else
      sr_DI9YFieldYCbCr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], &fieldOut.view, &linesOut.view, 0, e, f,
                        0.25f, 0.25f, 4);
  }
};
// An existing-line candidate is a pair candidate alone (a missing-line one starts with the partner pair's cost).
bool existingLinesBlend(float e) {
  NineFields n;
  CandidateRecorder log;
  n.run(e, 2.f, &log);
  for (const LoggedCandidate& c : log.candidates())
    if (c.formers.size() == 1 && std::strcmp(c.formers[0], "pairCandidate_8uP3") == 0) return true;
  return false;
}
bool nineFieldsRun(float ef) {
  NineFields n;
  n.run(ef, ef);
  const auto at = qvtest::pixels3(n.linesOut.view);
  n.run(0.f, 0.f);
  return at != qvtest::pixels3(n.linesOut.view);
}

// ---- The table.

struct Boundary {
  const char* what;
  float literal;
  bool actsAtLiteral;  // the step runs for a float equal to the literal
  float toward;        // the side on which the nearest float beyond the literal lies
  std::function<bool(float)> acts;
};

TEST(ThresholdBoundaries, EveryThresholdActsAsDocumentedAtItsLiteralAndJustBeyond) {
  const Boundary rows[] = {
      {"sn2x_8uYUV: a strength of 0.1 or less skips the refinement (single)", 0.1f, false, kUp, sn2xRefines},
      {"gaussIfWide: smooths only for sigma above 0.8 (single)", 0.8f, false, kUp, gaussSmooths},
      {"UnsharpMask: sharpens only for a gain above 1.05 (double)", 1.05f, false, kUp, unsharpSharpens},
      {"sr_filt_NFrameYCbCr: strength below 0.50001 copies (single)", 0.50001f, true, kDown, temporalFilterRuns<u8>},
      {"sr_filt_NFrameYCbCr_16s: strength below 64.00128 copies (single)", 64.00128f, true, kDown,
       temporalFilterRuns<short>},
      {"sr_filtMC_NFrameYCbCr: strength below 0.50001 copies (single)", 0.50001f, true, kDown, mcFilterRuns},
      {"sr_2X_7Frame_8u: a phase below 0.51 keeps its estimate (single)", 0.51f, true, kDown, sevenFrameBlends},
      {"sr_2X_NFrameYCbCr: a phase below 0.51 keeps its estimate (single)", 0.51f, true, kDown, nFrameBlends},
      {"sr_2X_7YFrameYCbCr: a phase is refined above 0.51 (double)", 0.51f, false, kUp, sevenLumaRefines},
      {"sr_DIField_8u: strength below 0.50001 keeps the initial estimate (single)", 0.50001f, true, kDown, fieldBlends},
      {"sr_DIField_8u: temporal candidates for a balance above 0.05 (double)", 0.05f, true, kDown,
       [](float x) { return fieldForms("diffMapFieldT", x); }},
      {"sr_DIField_8u: spatial candidates for a balance below 0.95 (double)", 0.95f, true, kUp,
       [](float x) { return fieldForms("diffMapFieldS", x); }},
      {"sr_DI9YFieldYCbCr: the existing lines are blended from e = 0.51 (single)", 0.51f, true, kDown,
       existingLinesBlend},
      {"sr_DI9YFieldYCbCr: e and f both below 0.51 return the first estimate (double)", 0.51f, false, kUp,
       nineFieldsRun},
      {"sr2xFramesEnh_8u: a sharpen up to 1.0001 reaches the core unchanged (single)", 1.0001f, false, kUp,
       [](float s) { return enhLumaGain(s) != s; }},
      {"sr2xFramesEnh_8u: the 2x luma is sharpened for sharpen' above 1.05 (double)", 1.05f, false, kUp, enhSharpens},
      {"sn2xFrame_*: sharpened for sharpen above 1.01 (double)", 1.01f, false, kUp, sn2xSharpens},
      {"2x engine Param: p0 and p1 change above a difference of 0.1 (double)", 0.1f, true, kDown,
       [](float d) { return rk::paramChanged(d, 0.f, 0.1); }},
      {"engines' Param: p2, di2 and di4 change above a difference of 0.05 (double)", 0.05f, true, kDown,
       [](float d) { return rk::paramChanged(d, 0.f, 0.05); }},
      {"2x engine Param: p3 and p4 change above a difference of 0.02 (double)", 0.02f, false, kUp,
       [](float d) { return rk::paramChanged(d, 0.f, 0.02); }},
      {"deinterlacing engines' Param: di3 changes above a difference of 0.01 (double)", 0.01f, false, kUp,
       [](float d) { return rk::paramChanged(d, 0.f, 0.01); }},
  };
  for (const Boundary& b : rows) {
    const float beyond = std::nextafter(b.literal, b.toward);
    EXPECT_EQ(b.acts(b.literal), b.actsAtLiteral) << b.what << ", at the literal";
    EXPECT_EQ(b.acts(beyond), !b.actsAtLiteral) << b.what << ", just beyond it";
  }
}

// ---- Infinite strengths: every slot weighs alike, so the result is that of the largest finite strength, and not
// that of exact matches only (a strength just above the threshold).

struct InfiniteStrength {
  const char* what;
  std::function<std::vector<int>(float)> run;
  float small;
};

template <class T>
std::vector<int> widen(const std::vector<T>& v) {
  return {v.begin(), v.end()};
}

template <class T>
std::vector<int> temporalFiltered(float strength) {
  qvtest::MovingScene<T> scene(3, 30, 30, 1, 1, 9, sizeof(T) == 1 ? 1 : 128, sizeof(T) == 1 ? 6 : 800);
  ScopedImg<PIMG3<T>> dst;
  if constexpr (sizeof(T) == 1)
    sr_filt_NFrameYCbCr(scene.records.data(), 1, dst.get(), strength, 0.25f, 3, 0, 0, 0);
  else
    sr_filt_NFrameYCbCr_16s(scene.records.data(), 1, dst.get(), strength, 0.25f, 3, 0, 0, 0);
  return widen(qvtest::pixels3(*dst));
}

std::vector<int> nFrameAll(float s) {
  qvtest::MovingScene<u8> scene(7, 60, 56, 1, 0, 13, 1, 8);
  qvtest::PhaseImages out(60, 56);
  const float strength[4] = {s, s, s, s}, prior[4] = {0.25f, 0.25f, 0.25f, 0.25f}, chroma[4] = {1, 1, 1, 1},
              balance[4] = {0.65f, 0.65f, 0.65f, 0.65f};
  const int slots[2] = {2, 2};
  sr_2X_NFrameYCbCr(scene.records.data(), 3, &out.img[0], &out.img[1], &out.img[2], &out.img[3], strength, 1.f, prior,
                    chroma, slots, balance, 0);
  std::vector<int> v;
  for (const auto& img : out.img) {
    const auto p = qvtest::pixels3(img);
    v.insert(v.end(), p.begin(), p.end());
  }
  return v;
}

std::vector<int> sevenLumaAll(float s) {
  qvtest::FrameSequence seq(3, 66, 50, 1, 2, 4);
  qvtest::PhaseImages out(66, 50);
  const float strength[4] = {s, s, s, s}, prior[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  sr_2X_7YFrameYCbCr(seq.records.data(), 3, &out.img[0], &out.img[1], &out.img[2], &out.img[3], strength, prior, 4, 0);
  std::vector<int> v;
  for (const auto& img : out.img) {
    const auto p = qvtest::pixels3(img);
    v.insert(v.end(), p.begin(), p.end());
  }
  return v;
}

std::vector<int> nineFieldsAll(float s) {
  NineFields n;
  n.run(s, s);
  std::vector<int> v = widen(qvtest::pixels3(n.linesOut.view));
  const auto f = qvtest::pixels3(n.fieldOut.view);
  v.insert(v.end(), f.begin(), f.end());
  return v;
}

TEST(ThresholdBoundaries, AnInfiniteStrengthWeighsEverySlotAlike) {
  const InfiniteStrength rows[] = {
      {"sr_filt_NFrameYCbCr", temporalFiltered<u8>, 0.6f},
      {"sr_filt_NFrameYCbCr_16s", temporalFiltered<short>, 64.5f},
      {"sr_2X_NFrameYCbCr", nFrameAll, 0.6f},
      {"sr_2X_7YFrameYCbCr", sevenLumaAll, 0.6f},
      {"sr_DI9YFieldYCbCr", nineFieldsAll, 0.6f},
  };
  const float largest = std::numeric_limits<float>::max();
  for (const InfiniteStrength& r : rows) {
    const auto infinite = r.run(kUp);
    EXPECT_EQ(infinite, r.run(largest)) << r.what;
    EXPECT_NE(infinite, r.run(r.small)) << r.what;
  }
}

}  // namespace
