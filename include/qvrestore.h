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

/* ---- JPEG artefact removal ----------------------------------------------------------------------------
 * Removes the blocking and ringing of a JPEG-compressed image in place by averaging JPEG re-compressions of
 * copies shifted against the 8x8 block grid.
 * is16bit: 0 for 8-bit samples, otherwise 16-bit samples holding 0..32767 (16-bit input is worked on at 8-bit
 *   precision: v >> 7; the output is 128 times an average of 8-bit values, at most 32640).
 * pixels: the first sample of the top row; only samples 0, 1, 2 (R, G, B) of each pixel are read and written.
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

#ifdef __cplusplus
}
#endif

#endif /* QVRESTORE_H */
