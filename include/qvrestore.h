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

#ifdef __cplusplus
}
#endif

#endif /* QVRESTORE_H */
