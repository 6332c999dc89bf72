/* Image restoration library: still-image noise reduction, JPEG artefact removal, auto-level previews, video
 * engines and a diagnostic trace. Every function runs to completion on the calling thread (using OpenMP worker
 * threads inside) and returns a status (the engines' Init a handle); no C++ exception ever leaves the library. */
#ifndef QVRESTORE_H
#define QVRESTORE_H

/* The version of this header and of the library built with it (the soname carries the major number). */
#define QVRESTORE_VERSION_MAJOR 0
#define QVRESTORE_VERSION_MINOR 2
#define QVRESTORE_VERSION_PATCH 0
#define QVRESTORE_VERSION (QVRESTORE_VERSION_MAJOR * 10000 + QVRESTORE_VERSION_MINOR * 100 + QVRESTORE_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QV_API __attribute__((visibility("default")))
#else
#define QV_API
#endif

/* ---- Diagnostic trace ----------------------------------------------------------------------------------
 * mask bit value 1: numbered text records appended to "<folder>/qvtrace_log.txt";
 * mask bit value 2: debug images written as "<folder>/img_NNNN.ppm" / ".pgm".
 * The trace is off (mask 0) until a host turns it on, whether the library is loaded as a shared library or linked
 * statically. folder: null keeps the current folder (initially "/tmp/"). An empty folder ("") and a folder longer
 * than 491 bytes are refused (return 0, nothing changes). Files are created with mode 0600 and symbolic links are not followed.
 * Both return 1 when the set-up records were written, 0 otherwise (always 0 when bit value 1 is clear).
 * qvSetupLib refuses a negative mask (returns 0, nothing changes). */
QV_API int qvSetupLib(int mask, const char* folder);
QV_API int setDebugTrace(int mask, const char* folder);

/* ---- Noise reduction -----------------------------------------------------------------------------------
 * Host pixel types: 1 = interleaved 8-bit R, G, B (3 bytes per pixel); 3 = interleaved 16-bit unsigned R, G, B
 * (6 bytes per pixel, native byte order; buffers and strides 2-byte aligned). Strides are in bytes and may be
 * negative (bottom-up buffers). */

/* Band-buffer allocation: returns a block of at least `size` bytes, or null to let the library allocate the band
 * itself. Band-buffer release: takes back a block that the allocation callback returned. Both are called on the
 * thread that called qvDenoiseVk5, at most once each per call; they must be given together. */
typedef void* (*BandAllocFn)(int size, void* userData);
typedef void (*BandFreeFn)(void* block, void* userData);
/* Progress: called on the thread that called qvDenoiseVk5, before each tile, with `done` out of `total` (always
 * 10000); returning 0 cancels the call. `done` counts the tile about to start as done: before tile k (from 1) of n
 * it is k x (10000 / n) in integer division. So a one-tile image reports 10000 before any work, and the last report
 * stays below 10000 when n does not divide 10000 (e.g. 9999 for 3 tiles). */
typedef int (*ProgressFn)(int done, int total, void* userData);

typedef struct DenoiseRequest {
  int pixelType;         /* 1 or 3 */
  const void* src;       /* first pixel of the source image */
  int srcStride;         /* bytes from one source row to the next */
  void* dst;             /* first pixel of the destination (same size and type); may be the source itself */
  int dstStride;
  int width;             /* pixels */
  int height;            /* rows */
  int reserved;          /* not read */
  BandAllocFn bandAlloc; /* both band callbacks are required */
  BandFreeFn bandFree;
  ProgressFn progress;   /* or null */
  void* userData;        /* passed unchanged to the three callbacks */
} DenoiseRequest;

/* Six noise values in plane units (1.0 = full scale), as the noise estimate writes them: [0] and [3] the mean
 * luma of the estimate window, [1] the luma noise level, [4] the level at half resolution, [2] and [5] zero. */
typedef struct NoiseProfile {
  float v[6];
} NoiseProfile;

/* The denoiser state the library keeps for the host between calls. The host only stores the pointer, passes it
 * back (null or a cache this library made) and finally releases it with the library's release function; it never
 * reads or writes the fields. */
typedef struct DenoiseCache {
  int tag;             /* 0x3300 in every cache this library made */
  int mode;            /* set-up variant of the denoiser */
  unsigned char kind;  /* 1: engine is the still-image pipeline */
  NoiseProfile profile;
  void* engine;
} DenoiseCache;

/* Denoises a whole image tile by tile (512 x 512 tiles, seams blended). Per tile: RGB to Y, Cb, Cr; when
 * chromaMedianRadius > 0 a median of the chroma planes (radius 1 and 2: 3x3 and 5x5 crosses; 3, 4: 7x7, 9x9
 * squares; 5 and more: 11x11 square); when lumaStrength > 1e-4 the denoising stage; when addedGrain > 0.01
 * Gaussian grain of deviation 0.025 x addedGrain on the luma; back to RGB.
 *
 * The denoising stage: two-scale block matching of the luma (when lumaStrength > 0.009), a bilateral grid on the
 * luma (lumaSmoothing > 0.001), wavelet denoising of the chroma guided by the luma, bilateral grids on the chroma
 * (chromaSmoothing > 0.001) and deconvolution sharpening of the luma (sharpening > 0.01).
 *   profile: the image's noise as qvDenoiseEstNoise writes it (required when the stage runs).
 *   lumaStrength: threshold of the luma block matching in units of the profile's luma noise ([1]; [4] at half
 *     size): a transform coefficient of a group is cut to gainFloor below the threshold and kept whole from three
 *     times it; larger values smooth more (it also scales the chroma reduction). The estimate reads white noise
 *     at about 1.25 x its luma deviation in plane units, and finely textured photographs higher still, so with an
 *     estimated profile about 1.0 to 1.2 does best on photographs, with a profile of the exact luma deviation
 *     about 1.3 to 1.4. Useful range 0.5 to 2.
 *   lumaSmoothing, chromaSmoothing: extra edge-preserving smoothing, 0..1.
 *   detailSize: width in pixels of the Gaussian whose spectrum weights the block-matching threshold per
 *     frequency (above 0.09): a coefficient counts |G_0| / |G_k| times its size, so a larger detailSize keeps more
 *     fine detail and more noise with it; it does not smooth more. The largest weight at patch 8 is 1.03, 3, 31
 *     and 4900 for 0.3, 0.5, 0.7 and 1.0. It also sets the block-exclusion radius and the breadth of the chroma
 *     wavelet stage. Useful range 0.1 to 0.5; 0.1 to 0.3 do best on photographs (0.5 loses 1 to 2.5 dB of PSNR
 *     at noise of 15 and 25 levels, above 0.7 most of the noise stays).
 *   sharpening: sigma - 0.2 of the Gaussian blur the sharpening undoes, 0..5.
 *   chromaThreshold: how much luma detail protects chroma detail, around 1.
 *   cbReduction, crReduction: 0..1 (clamped), how much chroma detail to keep. The chroma wavelet threshold is
 *     (1 - r^(1/4)) x lumaStrength x the profile's luma noise x 14 for Cb (8 for Cr), so larger values remove
 *     less noise (1 removes none; 0.9 already costs about 2.6 dB on noisy photographs); 0.1..0.3 suits most
 *     images. Below 0.001 the threshold is full scale: every chroma detail is removed.
 *   gainFloor: least part of a coefficient the block matching keeps, around 0.125.
 * Role arguments that are not finite are taken as 0.
 * cache: the denoiser built for a noise profile is kept in *cache between calls (rebuilt when the profile changes
 *   by more than 1e-6 in any value) until qvDenoiseFree; *cache must be null or a live cache from this library.
 *   A null `cache` uses a cache for this call alone. Without the stage (lumaStrength <= 1e-4) neither the
 *   profile nor the cache is looked at. A cache, once made, stays in *cache also when the call is cancelled.
 *   Calls on different caches may run at the same time on different threads; one cache serves one call at a time.
 * Returns 1 when every tile was done, 0 when the progress callback cancelled (the bands finished so far are in
 * the destination, the rest untouched), -1 on a bad argument (null request, pointers or callbacks, non-positive
 * size, stride shorter than a row, odd 16-bit address or stride, pixel type other than 1 and 3, sizes whose byte
 * counts overflow or whose 512 x 512 tiles number more than INT_MAX, a null or non-finite profile when the stage
 * runs: nothing is called and nothing written) or a
 * failure inside; -3 when *cache is not a live cache of this library (nothing called or written). */
QV_API int qvDenoiseVk5(DenoiseRequest* request, const NoiseProfile* profile, float lumaStrength,
                        float lumaSmoothing, float detailSize, float sharpening, int chromaMedianRadius,
                        float chromaThreshold, float chromaSmoothing, float cbReduction, float crReduction,
                        float addedGrain, float gainFloor, DenoiseCache** cache);

/* Releases a cache that qvDenoiseVk5 stored through its last argument. Returns 1, also for null; -3 for a pointer
 * that is not a live cache of this library (never made by it, or already released): nothing is read or freed. */
QV_API int qvDenoiseFree(DenoiseCache* cache);

/* Estimates the noise of an image into a profile for qvDenoiseVk5. Pixel types 1 and 3 as above, and 5 / 6: four
 * interleaved 8-bit / 16-bit unsigned samples per pixel (4 / 8 bytes), of which the last three are R, G, B and the
 * first is not read. Only a window of at most 2048 x 2048 pixels is read: along each axis of n pixels, the first
 * n / 4 x 4 when n < 2048, else 2048 from ((n - 2048) / 4) x 2, the centre. Samples enter as (v + 0.49) / 256 for
 * 8-bit and (v + 0.49) / 32768 for 16-bit types, so the profile of a 16-bit image assumes samples of 15 significant
 * bits (0..32767 spans the plane units 0..1; full 16-bit samples reach 2.0). The profile gets [0] = [3] = the mean
 * luma of the window after a median, [1] = the luma noise level, [4] = 0.35 x [1] (half resolution), [2] = [5] = 0.
 * Returns 1 on success, -2 without writing the profile on a bad argument (null pixels or profile, non-positive size,
 * an image below 4 pixels in either direction, stride shorter than a row, odd 16-bit address or stride, pixel type
 * other than 1, 3, 5 and 6) or a failure inside. */
QV_API int qvDenoiseEstNoise(const void* pixels, int pixelType, int stride, int width, int height,
                             NoiseProfile* profile);

/* ---- Auto-level previews -------------------------------------------------------------------------------
 * Both work in place on interleaved 8-bit R, G, B pixels: `width` x `height` pixels, rows `step` bytes apart
 * (a negative step walks a bottom-up buffer). A null pointer, a width or height of 0 or less, or a step
 * shorter than 3 x width bytes gets 0 and the pixels are not touched.
 *
 * qvPreviewAutoLevel brightens an image whose brightest channel mean m is below `target` (0..255 scale):
 * every sample is multiplied by k / 8 (rounded to nearest, ties to even, at most 255), where
 * k = floor(8 x target / (m + 0.0001)) limited to 250. A target at or below the mean, or NaN, changes
 * nothing. Returns 1.
 *
 * qvRGB2YCbCrAutoLevel replaces the image by a view of it (BT.601 studio swing, 8-bit fixed point):
 *   0  the image itself, levelled as above when target >= 2
 *   1  luma as grey, then levelled as above when target >= 2
 *   2  chroma alone on a luma of 128, both chroma planes stretched about 128 by one factor when target >= 2
 *   3  Cb as grey, stretched about 128 when target >= 2
 *   4  Cr as grey, stretched about 128 when target >= 2
 * A chroma stretch measures how far the samples reach from 128 on average (s) and acts when
 * target / (s + 1) > 1.12, scaling the distance from 128 by at most x15.
 * Returns 1, or 0 (pixels untouched) for a view outside 0..4 or when the work memory for views 1 to 4 cannot
 * be had. */
QV_API int qvPreviewAutoLevel(unsigned char* pixels, int step, int width, int height, float target);
QV_API int qvRGB2YCbCrAutoLevel(unsigned char* pixels, int step, int width, int height, int view, int target);

/* ---- JPEG artefact removal ----------------------------------------------------------------------------
 * Removes the blocking and ringing of a JPEG-compressed image in place by averaging JPEG re-compressions of
 * copies shifted against the 8x8 block grid.
 * is16bit: 0 for 8-bit samples, otherwise 16-bit samples holding 0..32767 (16-bit input is worked on at 8-bit
 *   precision: v >> 7; the output is 128 times an average of 8-bit values, at most 32640).
 * pixels: the first sample of the top row; only samples 0, 1, 2 (R, G, B) of each pixel are read and written.
 *   16-bit samples must lie at an even address (steps count samples, so they stay aligned); an odd one is refused.
 * pixelStep: samples from one pixel to the next (at least 3; 4 leaves a fourth sample untouched).
 * rowStep: samples from one row to the next, negative for bottom-up rows; at least width * pixelStep in size.
 * quality: JPEG quality of the re-compressions (its low byte is used; 0 acts as 1, 100 and above give tables of
 *   ones); use the quality the image was compressed with.
 * unblockMode: bits 4..7 all clear code in YCbCr, otherwise in RGB; bits 0..3 the chroma sampling
 *   (0 4:4:4, 1 4:2:2, 2..15 4:2:0), as the image was compressed.
 * shiftStep: pixels between shifts on each axis, at least 1; (shiftStep + 7) / shiftStep shifts per axis, so
 *   1 averages 64 copies (best, slowest), 2 gives 16, 3 gives 9, 4..7 give 4 and 8 or more 1.
 * reserved: not used (it appears in the trace record "F: qvUnblock" written when tracing is on).
 * Returns the number of copies averaged (also for an image of zero width or height, which is left as it is), or
 * 0 when an argument is refused or memory runs short; the pixels are then untouched. */
QV_API int qvUnblock(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
                     int unblockMode, int shiftStep, int reserved);

/* ---- Video engines -------------------------------------------------------------------------------------
 * A video engine pulls the host's source frames through a fetch callback, keeps them in a cache ordered by time
 * and writes output frames into the host's buffers on request. The 2x engine (qvRez2X...) enlarges every frame to
 * twice its width and height from seven consecutive source frames: multi-frame super-resolution of the luma with a
 * global motion search, edge-gated sharpening of the result, chroma picked or median-filtered from the sources and
 * enlarged by averaging.
 *
 * Times are the host's own 32-bit units (milliseconds, frame numbers, ...). `period` is the distance between two
 * successive source frames and `tolerance` how far the time of a cached frame may lie from the time asked for and
 * still be used (|held - asked| <= tolerance). The time -1073741824 (0xc0000000) is reserved: it marks a frame
 * without content and matches no time. Asking for a time t uses the source frames of the seven times around the
 * source time nearest to t (a tie goes to the earlier); stepping t forward by one period fetches one new frame.
 * Times are meant to be >= 0. Below 0 the time arithmetic truncates toward zero: the centre is then the multiple of
 * the period between t and 0 nearest to t, (t / period) x period in C's integer division (with period 10, t = -7
 * centres on 0 and t = -17 on -10; the deinterlace-then-2x engine's 2x stage works at half the period), and a
 * progressive frame for a time below 0 is the earlier field of the frame found so.
 *
 * A period change by Param keeps every cached frame: a frame computed under the old period (source, progressive or
 * output frame) is still served for a time it matches. Call the engine's ClearCache after changing the period.
 *
 * The engine lives behind an opaque handle made by its Init call and released by ObjFree. One handle serves one
 * thread at a time; different handles may be used on different threads at once. A handle this library did not
 * make, or one already released, is recognised and refused without being read (the address of a released handle
 * may be given to a later engine, so a host should forget a handle once it has released it). */

typedef struct EngineHandle EngineHandle;

/* Engine kinds and sample types, as ObjGetId returns them. */
#define QV_ENGINE_DEINT_8BIT 63857    /* deinterlacing, 8-bit frames */
#define QV_ENGINE_DEINT_16BIT 63858   /* deinterlacing, 16-bit frames */
#define QV_ENGINE_REZ2X_8BIT 63957    /* 2x enlargement, 8-bit frames */
#define QV_ENGINE_REZ2X_16BIT 63958   /* 2x enlargement, 16-bit frames */
#define QV_ENGINE_REZDI2X_8BIT 64057  /* deinterlacing then 2x enlargement, 8-bit frames */
#define QV_ENGINE_REZDI2X_16BIT 64058 /* deinterlacing then 2x enlargement, 16-bit frames */

/* Results of the Param and Proc calls besides 0 (success) and the values of the host's progress callback. */
#define QV_ENGINE_FETCH_REFUSED 2049   /* a fetch returned 517 */
#define QV_ENGINE_NO_FETCH 2052        /* the engine has no fetch callback */
#define QV_ENGINE_FAILED 2053          /* out of memory or another failure inside; the host buffer is not written */
#define QV_ENGINE_BAD_BUFFER 2055      /* Proc: the destination buffer was refused; nothing was computed */
#define QV_ENGINE_BAD_HANDLE 2057      /* not a live handle of this engine kind */
#define QV_ENGINE_FETCH_FAILED 2058    /* a fetch returned another non-zero value */
#define QV_ENGINE_BAD_FORMAT 2059      /* a fetch reported a format other than 1 or 2 */
#define QV_ENGINE_BAD_CHROMA_MODE 2061 /* the chroma source mode (p7) is outside 0..2 */

/* Fetch results that the engines tell apart. */
#define QV_FETCH_NO_FRAME 9901 /* the host has no frame at that time */
#define QV_FETCH_REFUSED 517

/* What a fetch writes into *format: the pixels are four samples A, R, G, B. The engines accept the second value as
 * well and treat it alike; any other value fails the output frame with QV_ENGINE_BAD_FORMAT. */
#define QV_FETCH_FORMAT_ARGB 1
#define QV_FETCH_FORMAT_ARGB_ALT 2

/* Fetches the host's frame at `time` into `pixels`: `height` rows of `stride` bytes allocated by the library for
 * this one call, into which the host writes `width` four-sample pixels per row (8-bit engines: bytes A, R, G, B;
 * 16-bit engines: signed 16-bit samples A, R, G, B with colours on 0..32767; sample 0 is never read). The host
 * writes QV_FETCH_FORMAT_ARGB into *format. Returns 0 when the buffer was filled, 9901 when the host has no
 * frame at that time, anything else on failure. `user` is the pointer the host gave the engine. Called on the
 * thread that asked the engine for an output frame, once per source frame computed, never concurrently. A time
 * answered with 9901 is not cached: every later Proc that needs it asks for it again. */
typedef int (*FrameFetchCallback)(void* user, int time, void* pixels, int stride, int width, int height, int* format);

/* Progress of a Proc call: called once per tile of every frame the call computes, before the tile's work, with the
 * host's user pointer; 0 continues, any other value stops the frame (no further call; tiles not yet begun are
 * skipped) and becomes the result of Proc, except 2048, which ends the frame as if its source were absent (Proc
 * returns 0 and writes the planes as they are; during a progressive frame of the deinterlace-then-2x engine that
 * frame counts as absent and the output frame goes on). A null callback always continues.
 *
 * No count is passed. For source frames of W x H pixels, with tiles(n, least) = max(n / 128, least) in integer
 * division, a Proc makes these calls:
 *   2x engine: X = tiles(W, 4) x tiles(H, 4) for the output frame (16 up to 639 x 639 pixels);
 *   deinterlace-only engine: D = tiles(W, 2) x tiles(H, 2) for the progressive frame (4 up to 383 x 383 pixels);
 *   deinterlace-then-2x engine: D for every progressive frame it computes, then X for the output frame: 7 D + X when
 *     nothing usable is cached (the first Proc; after ClearCache, a change of the deinterlacing parameters or of
 *     p6), D + X when the time steps on by half a period, X after a change of the 2x parameters alone.
 * None when the output frame is served from the cache, none for a frame whose middle source is absent, fewer when
 * the callback stops. A progress bar sized by these counts never overflows; a host may also count the calls of
 * one Proc and expect the next step alike. With tracing on, 8-bit engines record every call's result.
 *
 * The calls come from the library's worker threads, one at a time, inside the library's lock: the callback must be
 * quick and must not call back into this library. The lock is one for the whole library, shared by every engine
 * (and by short steps of the other functions): progress callbacks of engines running on different threads wait
 * for each other, so a slow callback holds up every engine. */
typedef int (*ProgressCallback)(void* user);

/* Makes a 2x engine for source frames of width x height pixels; its output frames are 2 width x 2 height.
 * depth 1: 8-bit frames; depth 2: 16-bit frames (samples 0..32767). `fetch` is called for every source frame the
 * engine needs (a null fetch makes every Proc fail with 2052); `progress` (or null) during every computed output
 * frame; both receive `user`, which every Proc call replaces. Neither callback is called here.
 * Returns the handle, or null for a depth other than 1 or 2, a period below 1, a width or height below 1, sizes
 * whose fetch rows or 2x planes exceed what 32-bit row strides can address, or when memory runs short (nothing
 * is kept). */
QV_API EngineHandle* qvRez2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                 int tolerance, int width, int height, int depth);

/* Sets the period (ignored when below 1) and the processing parameters; defaults in brackets:
 *   p0 [4.0]   strength of the multi-frame blend on the three half-pixel output phases (raised to 0.5; below 0.51
 *              they keep the single-frame interpolation)
 *   p1 [0.0]   the same for the phase on the source grid (below 0.51 the source pixels pass unchanged)
 *   p2 [0.65]  balance between candidates from the frame itself (0) and from its neighbours in time (1)
 *   p3 [1.1]   unsharp gain of the luma before matching (acts above 1.05)
 *   p4 [1.1]   edge-gated sharpening of the enlarged luma (acts above 1.05)
 *   p5 [3]     candidates kept per output sample from each source kind (1..6; other values keep the centre frame)
 *   p6 [1]     chroma median of the source frames: 0 none, 1 3x3 cross, 2 5x5 cross, 3 or more 7x7 square (until
 *              the first Param call the sources are not median-filtered: source frames a Proc fetched before it
 *              are emptied by that call whenever p6 is above 0, the default included, and fetched again by the
 *              next Proc that computes; so call Param before the first Proc)
 *   p7 [0]     chroma source: 0 the middle frame, 1 the median of three frames, 2 of five (others: Proc 2061)
 *   p8 [0]     Gaussian noise added to the output: deviation p8 & 255 levels (8-bit), p8 x 128 (16-bit)
 * A change of p0 or p1 by more than 0.1, p2 by more than 0.05, p3 or p4 by more than 0.02, or any change of p5,
 * p7 or p8 empties the cached output frame; a change of p6 (or, on the first call after a Proc, any p6 above 0)
 * empties the cached source frames only: the output frame keeps its time, so a Proc for that time writes the held
 * frame again without fetching, and the new p6 shows from the next Proc of another time, or after
 * qvRez2XClearCache. A change of the period empties nothing (see above). Nothing is fetched or
 * computed here. Returns 0; 2057 for a handle that is not a live 2x engine; 2053 (nothing changed) when a float
 * parameter is not finite. */
QV_API int qvRez2XParam(EngineHandle* h, int period, float p0, float p1, float p2, float p3, float p4, int p5, int p6,
                        int p7, int p8);

/* Brings the output frame to `time` (fetching and computing what the cache does not hold) and writes it into dst:
 * width x height pixels of four samples, rows dstStride bytes apart (negative for bottom-up buffers); 8-bit
 * engines write bytes A, R, G, B, 16-bit engines 16-bit samples with colours on 0..32767 (buffer and stride
 * 2-byte aligned). Sample 0 of every pixel is never written. A size other than the output frame's is reached by
 * resizing (super-sampling below half size in both directions, Lanczos otherwise). A time whose output frame is
 * cached is written again at once. Returns 0 when written (also when the source frame nearest to `time` was absent:
 * the planes are then written as the last frame left them); 2057 for a handle that is not a live 2x engine; 2055
 * for a null dst, a width or height below 1, a stride shorter than a row or a misaligned 16-bit buffer (nothing
 * computed); the non-zero value of the progress callback; a fetch result (2049, 2052, 2058, 2059); 2061 for a
 * chroma source mode outside 0..2; 2053 when memory runs short or another failure happens inside. Except for 0,
 * dst is not written. */
QV_API int qvRez2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height);

/* Empties the frame cache of a 2x engine: the next Proc fetches and computes everything again. Does nothing for
 * a handle that is not a live 2x engine. */
QV_API void qvRez2XClearCache(EngineHandle* h);

/* ---- Deinterlacing engines
 * Interlaced source frames (two fields a frame, one in the even rows and one in the odd rows, taken at different
 * times) become progressive frames at twice the frame rate: each output frame completes one field of a source frame
 * with the other field's lines, interpolated from that field and the eight fields nearest to it in time (motion
 * compensated, with a global motion search, blended with the field's own line average), and takes the source's
 * chroma with the other field's chroma lines averaged. The time of a source frame is the time of its earlier field;
 * an output time near a source time (within a quarter period) gives that frame's earlier field, an output time about
 * half a period later its later field. The deinterlace-only engine (qvDeint...) returns the progressive frames at
 * the source size; the deinterlace-then-2x engine (qvRezDI2X...) enlarges them 2x as the 2x engine does, from
 * seven progressive frames half a source period apart. Both are released by ObjFree. */

/* Makes a deinterlace-then-2x engine for interlaced source frames of width x height pixels; its output frames are
 * 2 width x 2 height. Arguments and results as qvRez2XInit, except that the period must be at least 2 (the 2x
 * stage runs at half of it). */
QV_API EngineHandle* qvRezDI2XInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                   int tolerance, int width, int height, int depth);

/* Sets the period (ignored when below 2; the 2x stage takes half of it, rounded down) and the parameters; defaults
 * in brackets:
 *   diFlag [1]   field order: 0 = the even rows hold the earlier field of every source frame, else the odd rows
 *   diInt [2]    candidates kept per missing sample (1..6; other values keep the field's line average)
 *   di2 [4.0]    strength of the candidate blend, in 8-bit levels (at most 0.5: the line average only)
 *   di3 [0.03]   weight of the line average among the candidates
 *   di4 [0.65]   balance between candidates from the field itself (0) and from its neighbours in time (1)
 *   p0 .. p8     the 2x stage, as qvRez2XParam (the sources' chroma median filters the two fields apart)
 * A change of diFlag or diInt, of di2 or di4 by more than 0.05 or of di3 by more than 0.01 empties the cached
 * progressive frames and the output frame (the source frames stay); a change of the 2x parameters as in
 * qvRez2XParam empties the output frame; a change of p6 (or, on the first call after a Proc, any p6 above 0)
 * empties every cached frame; a change of the period empties nothing. Nothing is fetched or computed here.
 * Returns 0; 2057 for a handle that is not a live deinterlace-then-2x engine; 2053 (nothing changed) when a float
 * parameter is not finite. */
QV_API int qvRezDI2XParam(EngineHandle* h, int period, int diFlag, int diInt, float di2, float di3, float di4,
                          float p0, float p1, float p2, float p3, float p4, int p5, int p6, int p7, int p8);

/* Brings the output frame to `time` and writes it into dst, as qvRez2XProc (also its results and buffer rules);
 * the progress callback is called for the tiles of every progressive frame computed and then of the output frame
 * (see ProgressCallback for the counts). */
QV_API int qvRezDI2XProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height);

/* Empties the frame cache of a deinterlace-then-2x engine. Does nothing for a handle that is not a live
 * deinterlace-then-2x engine. */
QV_API void qvRezDI2XClearCache(EngineHandle* h);

/* Makes a deinterlace-only engine for interlaced source frames of width x height pixels; its output frames have the
 * same size. Arguments and results as qvRez2XInit (period at least 1). Its entry points write no trace lines (an
 * 8-bit engine's progress calls are traced as every 8-bit engine's are). */
QV_API EngineHandle* qvDeintInit(FrameFetchCallback fetch, ProgressCallback progress, void* user, int period,
                                 int tolerance, int width, int height, int depth);

/* Sets diFlag, diInt, di2, di3, di4 (as qvRezDI2XParam) and, last, the period (ignored when below 1). A change as
 * in qvRezDI2XParam empties the output frame; a change of the period empties nothing. The source frames are never
 * median-filtered. Returns 0; 2057 for a handle that is not a live deinterlace-only engine; 2053 (nothing changed)
 * when a float parameter is not finite. */
QV_API int qvDeintParam(EngineHandle* h, int diFlag, int diInt, float di2, float di3, float di4, int period);

/* Brings the progressive frame to `time` and writes it into dst as qvRez2XProc does (results and buffer rules
 * alike), without noise. */
QV_API int qvDeintProc(EngineHandle* h, void* user, int time, void* dst, int dstStride, int width, int height);

/* Empties the frame cache of a deinterlace-only engine. Does nothing for a handle that is not a live
 * deinterlace-only engine. */
QV_API void qvDeintClearCache(EngineHandle* h);

/* Releases an engine of any kind and everything it holds. Returns 1, or 0 for a handle that is not live (never
 * made by this library, or already released): nothing is read or freed. */
QV_API int ObjFree(EngineHandle* h);
/* 1 when h is a live engine handle of kind `typeId`, else 0. */
QV_API int ObjIsValid(EngineHandle* h, int typeId);
/* The kind of a live engine handle (one of the QV_ENGINE_... ids), or 0. */
QV_API int ObjGetId(EngineHandle* h);

#ifdef __cplusplus
}
#endif

#endif /* QVRESTORE_H */
