// The noise estimate on the bundled photograph, with known amounts of noise added.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/image_io.h"
#include "qvrestore.h"
#include "tests/support/float_plane.h"

namespace {

// The photograph with `sigma` x the unit noise field added to its samples, rounded and clipped to 0..255.
example::Image withNoise(const example::Image& clean, double sigma, const std::vector<float>& unitNoise) {
  example::Image noisy = clean;
  for (std::size_t i = 0; i < noisy.pixels.size(); ++i) {
    const double n = std::nearbyint(noisy.pixels[i] + sigma * unitNoise[i]);
    noisy.pixels[i] = static_cast<std::uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
  }
  return noisy;
}

float lumaNoise(const example::Image& image) {
  NoiseProfile profile{};
  EXPECT_EQ(qvDenoiseEstNoise(image.pixels.data(), 1, image.stride(), image.width, image.height, &profile), 1);
  return profile.v[1];
}

TEST(NoiseEstimatePhoto, LumaNoiseRisesWithAddedNoiseAboveThePhotographsOwnTexture) {
  example::Image clean;
  std::string error;
  ASSERT_TRUE(example::readImage(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png", clean, error)) << error;
  ASSERT_EQ(clean.bits, 8);
  std::vector<float> unitNoise(clean.pixels.size());
  qvtest::Gaussian gaussian(20261213);
  for (float& n : unitNoise) n = static_cast<float>(gaussian.next());
  const float base = lumaNoise(clean);
  std::printf("clean: %.5f\n", base);
  float previous = base;
  double previousExcess = 0;
  for (double sigma : {2.0, 4.0, 8.0, 16.0}) {
    const float level = lumaNoise(withNoise(clean, sigma, unitNoise));
    // What the added noise contributes, the photograph's own fine texture taken out in quadrature.
    const double excess = std::sqrt(double(level) * level - double(base) * base);
    std::printf("sigma %4.1f: %.5f (x%.2f of the previous; excess %.5f, x%.2f)\n", sigma, level, level / previous,
                excess, previousExcess > 0 ? excess / previousExcess : 0.0);
    EXPECT_GT(level, previous * 1.04f) << sigma;
    if (previousExcess > 0) {
      EXPECT_GT(excess / previousExcess, 1.5) << sigma;
      EXPECT_LT(excess / previousExcess, 2.6) << sigma;
    }
    previous = level;
    previousExcess = excess;
  }
}

}  // namespace
