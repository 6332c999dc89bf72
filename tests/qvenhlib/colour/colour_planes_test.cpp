/*
 * Tests the in-place conversion of three float planes from RGB to YCbCr and back, in both the
 * centred (1) and offset (0) chroma modes. It also checks that the stored ycbcrTwist matrices
 * invert each other. Each conversion returns 1 on success.
 */
#include "qvenhlib/colour/colour_planes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "tests/support/random_image.h"
#include "tests/support/tile_planes.h"

using namespace qvenh;

namespace {

using Planes = qvtest::TilePlanes;

TEST(ColourPlanes, RoundTripReturnsRgbWithin1e4) {
  for (unsigned char centred : {0, 1}) {
    Planes planes(23, 9);
    qvtest::Rng rng(centred + 1);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) planes.p[c]->row(y)[x] = static_cast<float>(rng.uniform());
    // A separate copy of the input is kept, because both conversions overwrite the planes.
    Planes copy(23, 9);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) copy.p[c]->row(y)[x] = planes.p[c]->row(y)[x];
    EXPECT_EQ(rgbToYCbCrPlanes(planes.p, centred), 1);
    EXPECT_EQ(yCbCrPlanesToRgb(planes.p, centred), 1);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_NEAR(planes.p[c]->row(y)[x], copy.p[c]->row(y)[x], 1e-4f);
  }
}

TEST(ColourPlanes, GreyHasNeutralChroma) {
  for (float g : {0.0f, 0.25f, 0.5f, 0.999f}) {
    Planes centred(2, 2), offset(2, 2);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) centred.p[c]->row(y)[x] = offset.p[c]->row(y)[x] = g;
    // Centred mode must put grey chroma at zero. Offset mode must put it at fixed values that do
    // not change with the grey level, which the loop over g checks.
    rgbToYCbCrPlanes(centred.p, 1);
    rgbToYCbCrPlanes(offset.p, 0);
    EXPECT_NEAR(centred.p[0]->row(1)[1], g * 0.71327f, 1e-5f);
    EXPECT_NEAR(centred.p[1]->row(1)[1], 0.0f, 1e-6f);
    EXPECT_NEAR(centred.p[2]->row(1)[1], 0.0f, 1e-6f);
    // The Cr row sums to 1e-6 rather than 0, so a bright grey lands just that far off, plus float rounding.
    EXPECT_NEAR(offset.p[1]->row(0)[0], 0.61176f, 1e-6f);
    EXPECT_NEAR(offset.p[2]->row(0)[0], 0.53725f, 1.5e-6f);
  }
}

TEST(ColourPlanes, InverseUndoesForwardToFiveDigits) {
  for (int pair : {0, 1}) {
    // Entries 0 and 1 are forward 3 × 4 affine matrices, and entries 2 and 3 are their inverses;
    // the products below require exactly that.
    const auto& f = ycbcrTwist[pair];
    const auto& inv = ycbcrTwist[pair + 2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += double(inv[i][k]) * f[k][j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 2.1e-5);
      }
    for (int i = 0; i < 3; ++i) {
      // Column 3 is the constant term. The inverse applied to the forward offset, plus the
      // inverse's own offset, must cancel, so the round trip adds no offset.
      double constant = inv[i][3];
      for (int k = 0; k < 3; ++k) constant += double(inv[i][k]) * f[k][3];
      EXPECT_NEAR(constant, 0.0, 2e-6);
    }
  }
}

}  // namespace
