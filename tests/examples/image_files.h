// Image files written by name for the image tests, as the still-image hosts write their output: the format told by
// the name's extension and checked against the image's samples before anything is made, then an OutputFile.
#pragma once

#include <string>

#include "examples/image_io.h"
#include "examples/output_file.h"

namespace imagefiles {

// Writes `image` to `path`; false with the message of the check or the write that refused it.
inline bool writeImage(const std::string& path, const example::Image& image, std::string& error) {
  example::ImageFormat format{};
  if (!example::outputFormatOf(path, format, error) || !example::formatHoldsSamples(path, format, image.bits, error))
    return false;
  example::OutputFile output;
  return output.open(path, error) && example::writeImage(output, format, image, error);
}

}  // namespace imagefiles
