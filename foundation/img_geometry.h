// Sizes and rectangles of images, shared by the image containers, the plain records and the kernels that take
// a region by pointer.
#pragma once

namespace rk {

struct ImgSize {
  int width;
  int height;
};

struct ImgRect {
  int x;
  int y;
  int width;
  int height;
};

inline ImgSize makeSize(int width, int height) { return ImgSize{width, height}; }
inline ImgRect makeRect(int x, int y, ImgSize size) { return ImgRect{x, y, size.width, size.height}; }

}  // namespace rk
