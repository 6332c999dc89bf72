/*
 * Oriented edge-weighted filtering of 16-bit images. Each routine prepares a float input through
 * prepareInput, after the optional median, in direct or detail mode as lowSigma selects. It sums
 * per-orientation terms into interior accumulators, normalizes them and writes the interior back
 * through storeInterior, handing over the low-pass outside direct mode. The one-plane routines run
 * orientations in parallel through eachOrientation: a weigh step into a per-thread Scratch, then
 * an accumulate step taken in orientation order under a lock. The three-plane routine runs its
 * orientations in the calling thread, with one gain shared by the planes.
 */
#include "rklib/src/oriented/tdwl_edge.h"

#include <cmath>

#include "prim/core/cpu.h"
#include "foundation/parallel.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/oriented/tdwl_steps.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {


// The 16-bit set-up of the one-plane routines: low-pass, detail and the float work input.
struct OnePlaneInput {
  // Allocates the 16-bit low and detail planes and the float input up front; prepare fills them.
  OnePlaneInput(int w, int h) {
    allocImg_16s(low.get(), w, h);
    allocImg_16s(detail.get(), w, h);
    allocImg_32f(input.get(), w, h);
  }
  void prepare(PIMG<short>* img, const float lowSigma[2], int medianType) {
    // Only the first sigma decides direct mode here; the three-plane member needs both below 0.2.
    direct = lowSigma[0] < 0.2f;
    prepareInput(img, direct, lowSigma, medianType, low.get(), detail.get(), input.get());
  }
  // In direct mode no low-pass is handed to storeInterior.
  const PIMG<short>* lowPass() const { return direct ? nullptr : low.get(); }

  ScopedImg<PIMG<short>> low, detail;
  ScopedImg<PIMG<float>> input;
  bool direct = true;
};

// One orientation's planes: the even response, the odd response (reused for the gain or the accent weight) and
// the magnitude (reused for the orientation weight). Made once per worker.
struct Scratch {
  // Allocation waits for a worker's first orientation and runs inside errors.run, so a failure is
  // caught there and a thread given no orientation allocates nothing.
  void ensure(int w, int h) {
    if (ready) return;
    allocImg_32f(even.get(), w, h);
    allocImg_32f(odd.get(), w, h);
    allocImg_32f(magnitude.get(), w, h);
    ready = true;
  }
  ScopedImg<PIMG<float>> even, odd, magnitude;
  bool ready = false;
};

// For every orientation k, in parallel: the responses, their magnitude |even| + |odd|, then weigh(k, scratch)
// over the interior; then accumulate(scratch) into the shared planes under the library lock. The accumulations
// take their turns in orientation order, so the float sums do not depend on the thread count; the round-robin
// schedule lets the workers filter the next orientations meanwhile.
template <class Weigh, class Accumulate>
void eachOrientation(const OrientedBank& bank, const PIMG<float>& input, ImgRect in, Weigh weigh,
                     Accumulate accumulate) {
  ParallelErrors errors;
  const int n = bank.orientations;
#pragma omp parallel
  {
    prim::FpModeScope fp;
    // Each thread owns one Scratch for all the orientations it takes.
    Scratch s;
#pragma omp for ordered schedule(static, 1)
    // With chunks of one, orientation k goes to thread k modulo the team size. An iteration ends
    // only after its accumulation, so a thread's scratch is never overwritten before it has been
    // summed.
    for (int k = 0; k < n; ++k) {
      // done stays false when the work threw. The ordered block is still entered so later
      // orientations get their turn, but the failed orientation is not summed.
      bool done = false;
      errors.run([&] {
        s.ensure(input.width, input.height);
        orientedResponses(bank, k, input, s.even.get(), s.odd.get(), in);
        // The magnitude is formed over the interior only, which is all that weigh and accumulate
        // read.
        for (int y = in.y; y < in.y + in.height; ++y) {
          const float* __restrict e = s.even->row(y);
          const float* __restrict o = s.odd->row(y);
          float* __restrict m = s.magnitude->row(y);
#pragma omp simd
          for (int x = in.x; x < in.x + in.width; ++x) m[x] = std::fabs(e[x]) + std::fabs(o[x]);
        }
        weigh(k, s);
        done = true;
      });
#pragma omp ordered
      {
        if (done) errors.run([&] { QV_CRITICAL { accumulate(s); } });
      }
    }
  }
  // Throws a held exception once every thread has left the region.
  errors.rethrow();
}

// The accent weight raised to the exponent `power` selects: 1 -> 1/4, 2 -> 1/2, 4 -> 2, 5 -> 4, else 1.
float accentPower(float w, int power) {
  // For w = 16, power 1 gives 2 and power 2 gives 4; power 3 or above 5 leaves w unchanged.
  switch (power) {
    case 1:
      return std::sqrt(std::sqrt(w));
    case 2:
      return std::sqrt(w);
    case 4:
      return w * w;
    case 5: {
      const float w2 = w * w;
      return w2 * w2;
    }
    default:
      return w;
  }
}

}  // namespace

int tdwledge_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, float noise, float amount, float mix,
                      const float weights[], float minGain, int orientations) {
  // weights must hold one entry per orientation.
  if (img == nullptr || lowSigma == nullptr || weights == nullptr) return 0;
  if (!sizeAccepted(img->data, img->width, img->height)) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const int w = img->width, h = img->height;

  // The accumulators are allocated before prepare, so a failed allocation throws before prepare
  // runs.
  OnePlaneInput work(w, h);
  // Gain-weighted even sum, edge-weighted even sum, sum of edge weights, sum of squared orientation weights.
  ScopedImg<PIMG<float>> coring, edge, weightSum, squareSum;
  for (auto* plane : {&coring, &edge, &weightSum, &squareSum}) allocImg_32f(plane->get(), w, h);
  work.prepare(img, lowSigma, medianType);

  const ImgRect in = interiorOf(w, h);
  setRect(coring.get(), in, 0.0f);
  setRect(edge.get(), in, 0.0f);
  setRect(weightSum.get(), in, 0.0f);
  // squareSum starts at 1e-20 so the division below stays finite where every orientation weight is
  // 0; q is 0 there too, so the edge term is 0.
  setRect(squareSum.get(), in, 1e-20f);
  // The gain becomes (magnitude - noise) / (3 noise), clamped to [minGain, 1]; with noise 10,
  // magnitude 40 gives 1 and 25 gives 0.5.
  const float c = 1.0f / (3.0f * noise + 1e-10f);
  eachOrientation(
      *bank, *work.input, in,
      [&](int k, Scratch& s) {
        const float wk = weights[k];
        for (int y = in.y; y < in.y + in.height; ++y) {
          // The odd response is not needed once the magnitude exists, so its plane holds the gain,
          // and the magnitude plane becomes the orientation weight.
          float* __restrict gain = s.odd->row(y);
          float* __restrict m = s.magnitude->row(y);
#pragma omp simd
          for (int x = in.x; x < in.x + in.width; ++x) {
            gain[x] = clampGain((m[x] - noise) * c, minGain, 1.0f);
            m[x] = m[x] * wk;
          }
        }
      },
      [&](Scratch& s) {
        for (int y = in.y; y < in.y + in.height; ++y) {
          const float* __restrict e = s.even->row(y);
          const float* __restrict gain = s.odd->row(y);
          const float* __restrict j = s.magnitude->row(y);
          float* __restrict r = coring->row(y);
          float* __restrict sum = edge->row(y);
          float* __restrict q = weightSum->row(y);
          float* __restrict p = squareSum->row(y);
#pragma omp simd
          // r sums gain-weighted evens. a is the edge weight j x gain: its sum goes to q and its
          // weighted evens to sum, both normalized below by the sum of j squared.
          for (int x = in.x; x < in.x + in.width; ++x) {
            r[x] += gain[x] * e[x];
            p[x] += j[x] * j[x];
            const float a = j[x] * gain[x];
            sum[x] += a * e[x];
            q[x] += a;
          }
        }
      });

  // mix moves the result between the edge term and the coring term; at mix 0.99 or more the coring
  // term is dropped entirely, not merely scaled.
  const float edgeFactor = amount * mix, coringFactor = (1.0f - mix) * amount;
  const bool withCoring = mix < 0.99f;
  for (int y = in.y; y < in.y + in.height; ++y) {
    const float* __restrict r = coring->row(y);
    const float* __restrict q = weightSum->row(y);
    const float* __restrict p = squareSum->row(y);
    float* __restrict sum = edge->row(y);
#pragma omp simd
    for (int x = in.x; x < in.x + in.width; ++x) {
      // With one contributing orientation of weight j and gain g, sum = j g e and q / p = g / j,
      // so v = g squared x e x edgeFactor.
      const float v = sum[x] * (q[x] / p[x]) * edgeFactor;
      sum[x] = withCoring ? v + r[x] * coringFactor : v;
    }
  }
  // The edge plane now holds the interior result.
  storeInterior(*edge, work.lowPass(), img);
  return 1;
}

int tdwledge_16sRGB_P3IR(PIMG3<short>* img, const float lowSigma[2], int medianType, const float noise[3],
                         const float scale[3], float amount, float mix, const float weights[], float minGain,
                         int orientations) {
  if (img == nullptr || lowSigma == nullptr || noise == nullptr || scale == nullptr || weights == nullptr) return 0;
  if (!sizeAccepted(img->data[0], img->width, img->height) || img->data[1] == nullptr ||
      img->data[2] == nullptr)
    return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const int w = img->width, h = img->height;

  // All work images are allocated before prepareInput.
  ScopedImg<PIMG3<short>> low, detail;
  ScopedImg<PIMG3<float>> input, even, magnitude, coring, edge;
  ScopedImg<PIMG<float>> odd, gain, weightSum, squareSum;
  allocImg3_16s(low.get(), w, h);
  allocImg3_16s(detail.get(), w, h);
  for (auto* planes : {&input, &even, &magnitude, &coring, &edge}) allocImg3_32f(planes->get(), w, h);
  for (auto* plane : {&odd, &gain, &weightSum, &squareSum}) allocImg_32f(plane->get(), w, h);

  const bool direct = lowSigma[0] < 0.2f && lowSigma[1] < 0.2f;
  prepareInput(img, direct, lowSigma, medianType, low.get(), detail.get(), input.get());

  const ImgRect in = interiorOf(w, h);
  for (int p = 0; p < 3; ++p) {
    PIMG<float> r = planeOf(*coring, p), s = planeOf(*edge, p);
    setRect(&r, in, 0.0f);
    setRect(&s, in, 0.0f);
  }
  setRect(weightSum.get(), in, 0.0f);
  setRect(squareSum.get(), in, 1e-20f);
  float mult[3];
  // With numerator 1/3, the per-plane gain terms summed below give the mean gain.
  for (int p = 0; p < 3; ++p) mult[p] = noiseMultiplier(0.33333334f, noise[p], scale[p]);

  // The orientations run in the calling thread; odd and gain are single planes reused for every
  // plane and orientation.
  for (int k = 0; k < orientations; ++k) {
    setRect(gain.get(), in, 0.0f);
    for (int p = 0; p < 3; ++p) {
      PIMG<float> e = planeOf(*even, p);
      // odd is overwritten for each plane; it only feeds that plane's magnitude and gain term.
      orientedResponses(*bank, k, planeOf(*input, p), &e, odd.get(), in);
      const float n = noise[p], mp = mult[p];
      for (int y = in.y; y < in.y + in.height; ++y) {
        const float* __restrict er = e.row(y);
        const float* __restrict o = odd->row(y);
        float* __restrict m = magnitude->row(p, y);
        float* __restrict g = gain->row(y);
#pragma omp simd
        for (int x = in.x; x < in.x + in.width; ++x) {
          m[x] = std::fabs(er[x]) + std::fabs(o[x]);
          g[x] += (m[x] - n) * mp;
        }
      }
    }
    const float wk = weights[k];
    for (int y = in.y; y < in.y + in.height; ++y) {
      float* __restrict g = gain->row(y);
      float* __restrict q = weightSum->row(y);
      float* __restrict pp = squareSum->row(y);
      const float* __restrict m0 = magnitude->row(0, y);
      const float* __restrict m1 = magnitude->row(1, y);
      const float* __restrict m2 = magnitude->row(2, y);
      float* __restrict j = odd->row(y);  // the orientation weight, then times the gain
#pragma omp simd
      for (int x = in.x; x < in.x + in.width; ++x) {
        // The shared gain is clamped to [minGain, amount], whereas the one-plane member caps it at
        // 1.
        g[x] = clampGain(g[x], minGain, amount);
        // The orientation weight is the sum of the three planes' magnitudes times the weight of
        // orientation k.
        const float b = (m0[x] + m1[x] + m2[x]) * wk;
        pp[x] += b * b;
        // odd still holds the last plane's odd response, no longer needed, so it takes j.
        j[x] = b * g[x];
        q[x] += j[x];
      }
      for (int p = 0; p < 3; ++p) {
        const float* __restrict e = even->row(p, y);
        float* __restrict r = coring->row(p, y);
        float* __restrict s = edge->row(p, y);
#pragma omp simd
        for (int x = in.x; x < in.x + in.width; ++x) {
          r[x] += g[x] * e[x];
          s[x] += j[x] * e[x];
        }
      }
    }
  }

  const float edgeFactor = amount * mix, coringFactor = (1.0f - mix) * amount;
  const bool withCoring = mix < 0.99f;
  for (int y = in.y; y < in.y + in.height; ++y) {
    float* __restrict q = weightSum->row(y);
    const float* __restrict pp = squareSum->row(y);
#pragma omp simd
    // q / pp is formed once, in place, for all three planes.
    for (int x = in.x; x < in.x + in.width; ++x) q[x] = q[x] / pp[x];
    for (int p = 0; p < 3; ++p) {
      const float* __restrict r = coring->row(p, y);
      float* __restrict s = edge->row(p, y);
#pragma omp simd
      for (int x = in.x; x < in.x + in.width; ++x) {
        const float v = s[x] * q[x] * edgeFactor;
        s[x] = withCoring ? v + r[x] * coringFactor : v;
      }
    }
  }
  for (int p = 0; p < 3; ++p) {
    PIMG<short> out = planeOf(*img, p);
    const PIMG<short> lowPlane = planeOf(*low, p);
    // In direct mode no low plane is handed over.
    storeInterior(planeOf(*edge, p), direct ? nullptr : &lowPlane, &out);
  }
  return 1;
}

int tdwledgeAccent_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, int power, float noise,
                            float amount, const float weights[], int orientations) {
  // power must be positive; 3 and values above 5 take the weight unchanged.
  if (img == nullptr || lowSigma == nullptr || weights == nullptr || power <= 0) return 0;
  if (!sizeAccepted(img->data, img->width, img->height)) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const int w = img->width, h = img->height;

  OnePlaneInput work(w, h);
  // Accent-weighted even sum, sum of accent weights times magnitudes, sum of magnitudes.
  ScopedImg<PIMG<float>> accent, weighted, magnitudes;
  for (auto* plane : {&accent, &weighted, &magnitudes}) allocImg_32f(plane->get(), w, h);
  work.prepare(img, lowSigma, medianType);

  const ImgRect in = interiorOf(w, h);
  setRect(accent.get(), in, 0.0f);
  // Both normalizing sums start at 1e-12 so the final division stays finite.
  setRect(weighted.get(), in, 1e-12f);
  setRect(magnitudes.get(), in, 1e-12f);
  eachOrientation(
      *bank, *work.input, in,
      [&](int k, Scratch& s) {
        // Negative weights would take roots of negative numbers: they count as 0.
        const float wk = weights[k] > 0.0f ? weights[k] : 0.0f;
        for (int y = in.y; y < in.y + in.height; ++y) {
          float* __restrict a = s.odd->row(y);
          const float* __restrict m = s.magnitude->row(y);
          for (int x = in.x; x < in.x + in.width; ++x) {
            const float above = m[x] - noise;
            // The magnitude above noise is floored at 1e-9 before the weight, so accentPower never
            // takes roots of negative numbers.
            a[x] = accentPower((above < 1e-9f ? 1e-9f : above) * wk, power);
          }
        }
      },
      [&](Scratch& s) {
        for (int y = in.y; y < in.y + in.height; ++y) {
          const float* __restrict e = s.even->row(y);
          const float* __restrict a = s.odd->row(y);
          const float* __restrict m = s.magnitude->row(y);
          float* __restrict sum = accent->row(y);
          float* __restrict pw = weighted->row(y);
          float* __restrict q = magnitudes->row(y);
#pragma omp simd
          // sum collects accent-weighted evens, pw accent-weighted magnitudes and q plain
          // magnitudes.
          for (int x = in.x; x < in.x + in.width; ++x) {
            sum[x] += a[x] * e[x];
            pw[x] += a[x] * m[x];
            q[x] += m[x];
          }
        }
      });

  for (int y = in.y; y < in.y + in.height; ++y) {
    const float* __restrict q = magnitudes->row(y);
    const float* __restrict pw = weighted->row(y);
    float* __restrict sum = accent->row(y);
#pragma omp simd
    // Take noise 0, power 3 and weights of 1, with one orientation of magnitude 20 and even e and
    // another of magnitude 0. Then sum = 20 e, pw = 400 and q = 20, so the result is about e x
    // amount.
    for (int x = in.x; x < in.x + in.width; ++x) sum[x] = sum[x] * (q[x] / pw[x]) * amount;
  }
  storeInterior(*accent, work.lowPass(), img);
  return 1;
}

}  // namespace rklib
