// Runs primitive checks under every kernel set: the vectorised row loops (in their AVX2 copy where the processor has
// it, and in their baseline copy) and the scalar reference kernels, which must all give identical bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "prim/core/cpu.h"
#include "prim/core/geometry.h"
#include "tests/support/filter_reference.h"

namespace qvtest {

// check() under each kernel set; failures name the set.
template <class Check>
void forEveryKernelSet(Check check) {
  for (int set = 0; set < 3; ++set) {
    prim::hooks::ReferenceKernelScope reference(set == 2);
    prim::hooks::BaselineKernelScope baseline(set == 1);
    SCOPED_TRACE(set == 0 ? "vectorised kernels" : set == 1 ? "vectorised kernels, baseline copy" : "reference kernels");
    check();
  }
}

// The result of run() (a container of output samples) under the reference kernels, then under the vectorised ones.
template <class Run>
auto referenceAndVector(Run run) {
  decltype(run()) reference;
  {
    prim::hooks::ReferenceKernelScope scope(true);
    reference = run();
  }
  return std::make_pair(reference, run());
}

// A region of 19 x 2 samples, so that the vectorised loops run both their body and their tail.
inline constexpr prim::Size kTableRegion{19, 2};

// Checks that every sample of a kTableRegion of `dst` equals `expected` and that its 2-sample frame still holds
// `frame`.
template <class D>
void expectRegionFilled(PaddedPlane<D>& dst, D expected, D frame) {
  for (int y = -2; y < kTableRegion.height + 2; ++y)
    for (int x = -2; x < kTableRegion.width + 2; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < kTableRegion.width && y < kTableRegion.height;
      ASSERT_EQ(dst.at(x, y), inside ? expected : frame) << "at " << x << "," << y;
    }
}

// op(src, srcStep, dst, dstStep, size) on a kTableRegion of value v writes `expected` everywhere in it and nothing
// around it.
template <class S, class D, class Op>
void expectUnaryResult(S v, D expected, Op op) {
  PaddedPlane<S> src(kTableRegion.width, kTableRegion.height, 1, v);
  PaddedPlane<D> dst(kTableRegion.width, kTableRegion.height, 2, D(77));
  ASSERT_EQ(op(src.data(), src.stride, dst.data(), dst.stride, kTableRegion), prim::kOk);
  expectRegionFilled(dst, expected, D(77));
}

// op(a, aStep, b, bStep, dst, dstStep, size) on kTableRegions of values a and b, likewise.
template <class S, class D, class Op>
void expectBinaryResult(S a, S b, D expected, Op op) {
  PaddedPlane<S> pa(kTableRegion.width, kTableRegion.height, 1, a), pb(kTableRegion.width, kTableRegion.height, 3, b);
  PaddedPlane<D> dst(kTableRegion.width, kTableRegion.height, 2, D(77));
  ASSERT_EQ(op(pa.data(), pa.stride, pb.data(), pb.stride, dst.data(), dst.stride, kTableRegion), prim::kOk);
  expectRegionFilled(dst, expected, D(77));
}

}  // namespace qvtest
