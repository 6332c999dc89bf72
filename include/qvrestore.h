/* Image restoration library: still-image noise reduction, JPEG artefact removal, auto-level previews and a
 * diagnostic trace. Every function runs to completion on the calling thread (using OpenMP worker threads
 * inside) and returns an integer status; no C++ exception ever leaves the library. */
#ifndef QVRESTORE_H
#define QVRESTORE_H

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
 * folder: null keeps the current folder (initially "/tmp/"). A folder longer than 491 bytes is refused
 * (returns 0, nothing changes). Files are created with mode 0600 and symbolic links are not followed.
 * Both return 1 when the set-up records were written, 0 otherwise (always 0 when bit value 1 is clear).
 * qvSetupLib refuses a negative mask (returns 0, nothing changes). */
QV_API int qvSetupLib(int mask, const char* folder);
QV_API int setDebugTrace(int mask, const char* folder);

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

#ifdef __cplusplus
}
#endif

#endif /* QVRESTORE_H */
