/* The host callback through which a video engine's source frames are fetched. Written as plain C so that the
 * block between the guards can move unchanged into the public header when the engines are exported. */
#ifndef QV_FRAME_FETCH_H
#define QV_FRAME_FETCH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Fetches the host's frame at `time` into `pixels`: `height` rows of `stride` bytes allocated by the library for
 * this one call, into which the host writes `width` four-sample pixels per row (8-bit engines: bytes A, R, G, B;
 * 16-bit engines: signed 16-bit samples A, R, G, B with colours on 0..32767; sample 0 is never read). The host
 * writes 1 or 2 into *format (treated alike). Returns 0 when the buffer was filled, 9901 when the host has no
 * frame at that time, anything else on failure. `user` is the pointer the host gave the engine. Called on the
 * thread that asked the engine for an output frame, once per source frame computed, never concurrently. */
typedef int (*FrameFetchCallback)(void* user, int time, void* pixels, int stride, int width, int height, int* format);

#ifdef __cplusplus
}
#endif

#endif /* QV_FRAME_FETCH_H */
