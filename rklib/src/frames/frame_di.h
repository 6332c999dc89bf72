// The deinterlaced frame of the deinterlacing engines: a progressive frame of the source size around one field of
// the middle of five consecutive interlaced source frames. The lines of that field (the centre field) pass through,
// the lines of the other field are interpolated by the field deinterlacer from the centre field and the eight fields
// nearest to it in time (tile by tile, in parallel), and the chroma is the middle source's with the other field's
// chroma lines averaged from the centre-field lines above and below.
#pragma once

#include <memory>
#include <vector>

#include "rklib/src/frames/frame_fetch.h"
#include "rklib/src/frames/frame_planes.h"
#include "rklib/src/frames/tile_di.h"
#include "rklib/src/frames/workspace_pool.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The parameters of a deinterlacing engine, kept by the engine and read by its deinterlaced frames at every
// computation.
struct DeintParams {
  int diFlag = 1;     // field order: 0 = in every source frame the even rows hold the earlier field, else the odd rows
  int diInt = 2;      // candidates kept per missing sample (1..6; others keep the line average)
  float di2 = 4.0f;   // strength of the candidate blend, in 8-bit levels (x 128 for 16-bit frames)
  float di3 = 0.03f;  // weight of the line average among the candidates
  float di4 = 0.65f;  // balance between spatial (0) and temporal (1) candidates
};

// The tile workers' workspaces, kept from frame to frame by an engine for all its deinterlaced frames, which never
// compute at the same time.
template <class T>
using DIBlockPool = WorkspacePool<DIBlockWorkspace<T>>;

// Which field of the middle source a frame time takes, and on which rows it lies.
struct CentreField {
  bool firstField;  // the earlier field of the middle source
  int rowShift;     // 0: the centre lies on the even rows, 1: on the odd rows
};
// rem = time mod period (truncating): the earlier field for rem <= period / 4 or rem >= 3 period / 4, else the field
// `parity` names (1 the earlier, 0 the later). diFlag as in DeintParams.
CentreField centreFieldAt(int time, int period, int parity, int diFlag);

// T is unsigned char (8-bit frames) or short (16-bit frames, samples 0..32767). The frame's planes and its sources'
// (slots 0 .. 4 of `sources`, in time order, slot 2 the middle) are planar frames of one size.
template <class T>
class CFrameDIP : public CFrameP<T> {
 public:
  CFrameDIP(int tolerance, FrameList* sources, DependTimes* depend, DeintParams* params, ProgressCallback progress,
            void* user, DIBlockPool<T>* pool = nullptr)
      : CFrameP<T>(tolerance, sources, depend), params(params), progress(progress), user(user), pool(pool) {}

  // 0 on success; 0 with the frame at NoTime and its planes untouched when the middle source is absent (at NoTime;
  // a missing other source switches the temporal candidates off); kFrameDIBadCount when the dependency object does
  // not name five times; kFrameBadPlanes when the sources are not planar frames of this sample type and this
  // frame's size; the progress callback's first non-zero value (tiles not yet begun are skipped; the chroma is
  // still made). Exceptions of a tile are carried out after the tile region; MemoryException when memory runs
  // short.
  int computeFrame() override;

  // The steps of computeFrame, for tests and benchmarks; each expects what computeFrame has checked.
  // The tile region over the luma planes of the five sources: the progress result (0 when every tile ran).
  int runTiles(const PIMG<T>* const luma[5], CentreField centre, float balance);
  // The chroma planes from the middle source's, the other field's rows averaged from the centre rows around them.
  void makeChroma(const CFrameP<T>& middle, int rowShift);

  DeintParams* params;        // the engine's, not owned
  ProgressCallback progress;  // null: always continue
  void* user;                 // passed to the progress callback; the engines replace it on every request
  DIBlockPool<T>* pool;       // the tile workers' workspaces (null: made for each computation)
};

}  // namespace rklib
