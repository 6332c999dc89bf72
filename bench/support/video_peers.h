// Quality runs of the video kernels against ffmpeg's filters: a pan over the bundled photograph taken at sub-pixel
// offsets, optional seeded Gaussian noise, records of its frames for the kernels, ffmpeg run on the same frames
// (raw yuv444p through a temporary folder), and PSNR over a region.
//
// Frame t of a pan (t = 0 .. count - 1) is the w x h crop whose top-left corner lies at (x0 + vx t, y0 + vy t)
// photograph pixels, sampled between pixels by bicubic interpolation (Keys, a = -0.5) of the RGB samples, rounded to
// 8 bits and converted to Y, Cb, Cr planes by the library's BT.601 conversion.
//
// ffmpeg (Debian package ffmpeg) is a peer for comparison only; the build and CI do not need it. runFfmpeg returns
// no frames when it is missing or fails.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "prim/colour/ycbcr601.h"
#include "rklib/src/records/pimg.h"
#include "tests/support/png_image.h"
#include "tests/support/random_image.h"

namespace qvbench {

using PlaneBytes = std::vector<std::uint8_t>;
struct VideoFrame {
  std::array<PlaneBytes, 3> plane;  // Y, Cb, Cr, rows of w samples
};
struct Video {
  int w = 0, h = 0;
  std::vector<VideoFrame> frames;
};

inline const qvtest::RgbImage& panPhotograph() {
  static const qvtest::RgbImage rgb = qvtest::readPng(std::string(QV_TEST_DATA_DIR) + "/evening-glow.png");
  return rgb;
}

inline double keys(double t) {
  t = std::abs(t);
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
  return 0;
}

// An empty video when the photograph cannot be read or the crops leave it.
inline Video subpixelPan(int count, int w, int h, double x0, double y0, double vx, double vy) {
  const qvtest::RgbImage& ph = panPhotograph();
  Video v;
  v.w = w;
  v.h = h;
  const double lastX = x0 + vx * (count - 1), lastY = y0 + vy * (count - 1);
  if (ph.width == 0 || std::min(x0, lastX) < 2 || std::min(y0, lastY) < 2 || std::max(x0, lastX) + w + 2 > ph.width ||
      std::max(y0, lastY) + h + 2 > ph.height)
    return Video{};
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3) * w * h);
  for (int t = 0; t < count; ++t) {
    const double ox = x0 + vx * t, oy = y0 + vy * t;
    const int ix = static_cast<int>(std::floor(ox)), iy = static_cast<int>(std::floor(oy));
    double wx[4], wy[4];
    for (int k = 0; k < 4; ++k) {
      wx[k] = keys(ox - ix - (k - 1));
      wy[k] = keys(oy - iy - (k - 1));
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          double s = 0;
          for (int b = 0; b < 4; ++b)
            for (int a = 0; a < 4; ++a)
              s += wx[a] * wy[b] *
                   ph.pixels[(static_cast<std::size_t>(iy + y + b - 1) * ph.width + ix + x + a - 1) * 3 + c];
          rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
              static_cast<std::uint8_t>(std::clamp(std::nearbyint(s), 0.0, 255.0));
        }
    VideoFrame f;
    for (auto& p : f.plane) p.resize(static_cast<std::size_t>(w) * h);
    std::uint8_t* const planes[3] = {f.plane[0].data(), f.plane[1].data(), f.plane[2].data()};
    if (prim::rgbToYCbCr601(rgb.data(), 3 * w, planes, w, prim::Size{w, h}) != prim::kOk) return Video{};
    v.frames.push_back(std::move(f));
  }
  return v;
}

// Every sample plus Gaussian noise of sigma (Box-Muller on a seeded portable generator), rounded and clamped.
inline Video withNoise(Video v, double sigma, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  for (auto& f : v.frames)
    for (auto& p : f.plane)
      for (auto& s : p) {
        const double u1 = std::max(rng.uniform(), 1e-300), u2 = rng.uniform();
        const double n = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        s = static_cast<std::uint8_t>(std::clamp(std::nearbyint(s + sigma * n), 0.0, 255.0));
      }
  return v;
}

// The frames of the speed runs: count W x H frames of a pan by (1.5, 0.5) pixels per frame with noise of sigma 10.
inline Video speedPan(int count, int W, int H) {
  return withNoise(subpixelPan(count, W, H, 100, 80, 1.5, 0.5), 10, 7);
}

// Frame records owned by `owners`, in the video's order.
inline std::vector<rklib::PIMG3<std::uint8_t>> videoRecords(
    const Video& v, std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>& owners) {
  owners = std::vector<rklib::ScopedImg<rklib::PIMG3<std::uint8_t>>>(v.frames.size());
  std::vector<rklib::PIMG3<std::uint8_t>> records;
  for (std::size_t t = 0; t < v.frames.size(); ++t) {
    rklib::allocImg3_8u(owners[t].get(), v.w, v.h);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < v.h; ++y)
        std::copy_n(v.frames[t].plane[p].begin() + static_cast<std::ptrdiff_t>(y) * v.w, v.w, owners[t]->row(p, y));
    records.push_back(*owners[t]);
  }
  return records;
}

// Plane p of a record as bytes.
inline PlaneBytes planeOf(const rklib::PIMG3<std::uint8_t>& r, int p) {
  PlaneBytes out;
  for (int y = 0; y < r.height; ++y) out.insert(out.end(), r.row(p, y), r.row(p, y) + r.width);
  return out;
}

// PSNR in dB of two planes of width w over the rw x rh region at (x0, y0).
inline double regionPsnr(const PlaneBytes& a, const PlaneBytes& b, int w, int x0, int y0, int rw, int rh) {
  double sse = 0;
  for (int y = y0; y < y0 + rh; ++y)
    for (int x = x0; x < x0 + rw; ++x) {
      const double d = double(a[static_cast<std::size_t>(y) * w + x]) - b[static_cast<std::size_t>(y) * w + x];
      sse += d * d;
    }
  return sse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * double(rw) * rh / sse);
}

// ffmpeg's filter graph run over the video as raw yuv444p; the output frames (their count set by the filter).
inline Video runFfmpeg(const Video& in, const std::string& filter) {
  char dir[] = "/tmp/qv_video_peers_XXXXXX";
  if (mkdtemp(dir) == nullptr) return Video{};
  const std::string src = std::string(dir) + "/in.yuv", dst = std::string(dir) + "/out.yuv";
  {
    std::ofstream f(src, std::ios::binary);
    for (const auto& fr : in.frames)
      for (const auto& p : fr.plane) f.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  }
  const std::string size = std::to_string(in.w) + "x" + std::to_string(in.h);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv444p -s " + size +
                          " -r 25 -i " + src + " -vf '" + filter + "' -f rawvideo -pix_fmt yuv444p " + dst +
                          " >/dev/null 2>&1";
  Video out;
  if (std::system(cmd.c_str()) == 0) {
    out.w = in.w;
    out.h = in.h;
    std::ifstream f(dst, std::ios::binary);
    const std::size_t n = static_cast<std::size_t>(in.w) * in.h;
    for (;;) {
      VideoFrame fr;
      bool whole = true;
      for (auto& p : fr.plane) {
        p.resize(n);
        whole = whole && f.read(reinterpret_cast<char*>(p.data()), std::streamsize(n)).good();
      }
      if (!whole) break;
      out.frames.push_back(std::move(fr));
    }
  }
  std::remove(src.c_str());
  std::remove(dst.c_str());
  rmdir(dir);
  return out;
}

}  // namespace qvbench
