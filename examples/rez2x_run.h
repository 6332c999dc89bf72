// Running a YUV4MPEG2 stream through one of the library's video engines: enlarging it 2x, deinterlacing it, or
// deinterlacing and enlarging it. The source frames are read and converted ahead on a thread of their own, kept in a
// ring by index and served to the engine's fetch callback by time (frame n at time n x kFramePeriod); every output
// frame is asked for in turn (the deinterlacing engines give two a source frame, half a period apart, one for each
// field) and converted and written as YUV4MPEG2 on another thread while the engine computes the next.
//
// Memory follows the data: nothing the size of a frame is made before a frame arrives, and the engine and the output
// buffers only once the first whole frame is in, so that a header declaring a huge size costs nothing until frames
// of that size come. The output is opened only once the first output frame is computed, never for a stream refused at
// its header, without a frame, or whose first frame the engine cannot compute: an existing output file is replaced
// only by a run that writes to it.
//
// How a run ends, as Rez2XRun tells it and the video host turns it into its exit status (frames are counted from 1
// in every message):
//   - done (status 0, no error): every frame written; the host exits 0;
//   - failed (error set): a refused header, a stream without frames, a read error or a damaged frame (the frames
//     before it are taken as the stream and their output is written first), too little memory, an engine failure
//     (named in words, its result in brackets) or a failed write, after which an output file is cut back to its last
//     whole frame; the host exits 1;
//   - stopped (status 1, no error): a stop signal (gStopSignal) came; the frames written are whole; the host exits
//     128 + the signal's number. A second stop signal ends the process from its handler once the frame being written
//     is out (examples/stop_signals.h).
// The host exits 2 for a command line it refuses, before any run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "examples/source_reader.h"
#include "examples/y4m_io.h"
#include "qvrestore.h"

namespace example {

// The engine's time units per source frame.
inline constexpr int kFramePeriod = 1000;

// The engine kinds the host runs.
enum class VideoEngine {
  kEnlarge2x,     // qvRez2X...: the frames 2x
  kDeinterlace,   // qvDeint...: the fields of interlaced frames completed, at twice the frame rate
  kDeinterlace2x  // qvRezDI2X...: the same, then enlarged 2x
};

// The engine's parameters (qvRez2XParam p0 .. p8, qvDeintParam and qvRezDI2XParam) and what to run. The defaults are
// the ones with the best worst case against ffmpeg's peers over the sequences of bench/video_quality.py (clean and
// codec-coded truth, soft, sharp and animation-like content, pans, slow and local motion; the 2x input reduced two
// ways) and over compressed footage outside the bench, where the multi-frame blend and the stronger field blends lost
// (bench/README.md says by how much). Where the library's own default differs, the comment gives it.
struct Rez2XOptions {
  VideoEngine engine = VideoEngine::kEnlarge2x;
  int fieldOrder = -1;         // diFlag: 0 the top field (even rows) first, 1 the bottom one; -1 from the stream
  int fieldCandidates = 2;     // diInt: candidates kept per missing sample, 1..6
  float fieldStrength = 4.0f;  // di2: blend strength of the missing lines
  float fieldPrior = 0.03f;    // di3: weight of the line average
  float fieldBalance = 0.65f;  // di4: 0 the field itself .. 1 its neighbours in time
  float strength = 0.5f;       // p0: blend strength of the three half-pixel phases; 0.5 keeps their phase
                               //     filters (library 4)
  float gridStrength = 0.0f;   // p1: blend strength of the phase on the source grid
  float balance = 0.65f;       // p2: 0 spatial candidates only .. 1 temporal ones only
  float presharpen = 1.1f;     // p3: unsharp gain before matching
  float sharpen = 1.06f;       // p4: sharpening of the enlarged luma, off up to 1.05 (library 1.1)
  int candidates = 1;          // p5: candidates kept of each kind (library 3)
  int chromaMedian = 1;        // p6: chroma median of the sources (0 off, 1..3 sizes)
  int chromaSource = 0;        // p7: 0 middle frame, 1 median of three frames, 2 of five
  int noise = 0;               // p8: output noise
  long long maxFrames = -1;    // output frames to write; -1 all
};

struct Rez2XRun {
  long long framesWritten = 0;
  int status = 0;      // 0, or the engine's non-zero result (1 when stopped by a stop signal)
  std::string error;   // set when the run failed
  std::string notice;  // a hint about the input for the user, else ""
};

// The field order of an interlaced stream from its I tag: 0 for "It" (top field first) and for a stream that does not
// say, 1 for "Ib".
int fieldOrderOf(const Y4mHeader& header);
// The header of the deinterlaced stream into `out`: the frame rate doubled (doubleFrameRate) and the frames
// progressive ("Ip"). False with a message where the doubled rate does not fit a header.
bool deinterlacedHeader(const Y4mHeader& header, Y4mHeader& out, std::string& error);

// Opens the output once the first output frame is ready to be written: the stream to write, or null with a message
// in `error`. Called at most once.
using OutputOpener = std::function<std::FILE*(std::string& error)>;

// Reads the stream from `in` and writes the engine's stream to the output; the progress bar goes to `progress`
// (null for none). Nothing is opened when the header is refused (also where the doubled frame rate of a
// deinterlacing mode does not fit one), when a regular file's length cannot hold one frame of the size it declares,
// when the stream ends or fails before its first whole frame, when memory runs short for that size, or when the
// engine fails on the first frame. A damaged frame or a read error (in.error()) ends the stream at the last whole
// frame: every output frame those give is written, then the run reports the failure, unless the frames written (up
// to options.maxFrames) did not depend on the frames it cost. With maxFrames, the run ends once that many are
// written, waiting for no source frame they do not use. A stop signal (gStopSignal) ends the run within a fraction of
// a second, also while the input stalls, after the frames written so far.
Rez2XRun runRez2X(ByteInput& in, const OutputOpener& openOutput, const Rez2XOptions& options, std::FILE* progress);

}  // namespace example
