// Brute-force median reference: gathers the mask's samples around each position and sorts them.
#pragma once

#include <algorithm>
#include <vector>

namespace qvtest {

// Median of the cross (cross = true: centre row and column of a side x side square) or the rectangle w x h
// centred on (x, y) of a w0 x h0 image held row-major in `img`. The caller keeps the mask inside the image.
template <class T>
T referenceMedian(const std::vector<T>& img, int w0, int x, int y, int mw, int mh, bool cross) {
  std::vector<T> v;
  for (int j = -mh / 2; j <= mh / 2; ++j)
    for (int i = -mw / 2; i <= mw / 2; ++i)
      if (!cross || i == 0 || j == 0) v.push_back(img[static_cast<std::size_t>(y + j) * w0 + (x + i)]);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace qvtest
