#!/usr/bin/python3
"""Test sequences that look like real video, made from the photographs in data/, with their truth.

A scene is a photograph seen by a camera: every truth sample is the mean of the photograph over its footprint (a
square of `scale` photograph samples, placed at any fractional position, so motion of any size is exact), or for
soft content a Gaussian of it (as animation and broadcast video are, blurred and reduced). The sequences:

  pan           a sharp photograph panning by (1.5, 0.5) truth samples a frame (the bench's synthetic pan)
  soft-pan      a blurred, reduced photograph (a Gaussian of 0.6 truth samples over footprints of 2.5 photograph
                samples) panning slowly, (0.6, 0.2) a frame
  slow-pan      a sharp photograph drifting by (0.3, 0.1) a frame: sub-pixel motion
  local         a still background with an object (a piece of another photograph) moving over it
  x264-soft     soft-pan with the engine's input through ffmpeg's libx264 (CRF 23) and decoded again
  x264-local    local likewise

Each comes as a progressive sequence (for the 2x engine) and an interlaced one (for the deinterlacers): the same
scene at the field rate, two consecutive truth frames woven into one interlaced frame (top field from the first).
The engines' inputs: for the 2x engine each truth frame reduced 2x on its grid (a [1 2 1] binomial centred on the
even samples, then every second row and column: output sample (2x, 2y) is input sample (x, y)); for the deinterlacer
the woven truth; for the deinterlace-then-2x engine the woven reductions. The codec sequences pass what the engine
gets through libx264 (interlaced coding for the interlaced ones); the truth stays clean.

Everything is computed (no randomness), so every run gives the same frames. Used by bench/video_quality.py;
run alone it writes the sequences as YUV4MPEG2 into a folder:

    bench/video_sequences.py OUT_DIR
"""

import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WIDTH, HEIGHT = 480, 272  # truth frame size; the 2x engine's input is half that
FRAMES = 14               # progressive frames per sequence
INTERLACED_FRAMES = 16    # interlaced frames per sequence (32 fields)
CRF = 23

# name: photograph, samples of the photograph per truth sample, Gaussian blur in truth samples (0: the plain
# footprint mean), top-left of the first frame in truth samples, motion in truth samples per frame (per field for
# the interlaced version), the moving object (None or photograph, its top-left in that photograph, its size, its
# first position and motion in truth samples), codec.
SEQUENCES = [
    ("pan", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(20.0, 30.0), motion=(1.5, 0.5))),
    ("soft-pan", dict(photo="colorful-cups", scale=2.5, blur=0.6, origin=(10.0, 10.0), motion=(0.6, 0.2))),
    ("slow-pan", dict(photo="summer-1am", scale=2.0, blur=0.0, origin=(60.0, 50.0), motion=(0.3, 0.1))),
    ("local", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(100.0, 80.0), motion=(0.0, 0.0),
                   object=("colorful-cups", (420, 250), (300, 220), (40.0, 60.0), (2.5, 0.75)))),
    ("x264-soft", dict(photo="colorful-cups", scale=2.5, blur=0.6, origin=(10.0, 10.0), motion=(0.6, 0.2),
                       codec=True)),
    ("x264-local", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(100.0, 80.0), motion=(0.0, 0.0),
                        object=("colorful-cups", (420, 250), (300, 220), (40.0, 60.0), (2.5, 0.75)), codec=True)),
]
NAMES = [name for name, _ in SEQUENCES]


# ---- Photographs as studio-swing BT.601 Y, Cb, Cr planes (float) -----------------------------------------------

_photos = {}


def photo_planes(name):
    if name not in _photos:
        path = os.path.join(ROOT, "data", name + ".png")
        out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height", "-of", "csv=p=0", path], capture_output=True, text=True,
                             check=True).stdout
        w, h = (int(v) for v in out.strip().split(","))
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True).stdout
        rgb = np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(np.float64) / 255.0
        r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
        _photos[name] = np.stack([16 + 65.481 * r + 128.553 * g + 24.966 * b,
                                  128 - 37.797 * r - 74.203 * g + 112.0 * b,
                                  128 + 112.0 * r - 93.786 * g - 18.214 * b])
    return _photos[name]


# ---- The camera: truth samples as weighted sums of photograph samples -------------------------------------------

def footprint_taps(count, start, scale, blur, size):
    """Indices and weights (count x taps) of the photograph samples behind each truth sample: truth sample i covers
    the photograph interval [start + scale i, start + scale (i + 1)); with blur (in truth samples) a Gaussian of
    that deviation around the interval's centre instead. Photograph samples outside [0, size) weigh nothing, so a
    footprint partly outside gives a partial sum (used for objects); a scene keeps its crops inside."""
    a = start + scale * np.arange(count, dtype=np.float64)
    reach = 4.0 * blur * scale if blur > 0 else 0.0
    first = np.floor(a - reach).astype(np.int64)
    taps = int(np.ceil(scale + 2 * reach)) + 2
    k = first[:, None] + np.arange(taps)[None, :]
    if blur > 0:
        c = a + 0.5 * scale
        wts = np.exp(-0.5 * ((k + 0.5 - c[:, None]) / (blur * scale)) ** 2)
        wts[(k < 0) | (k >= size)] = 0.0
        wts /= wts.sum(axis=1, keepdims=True)
    else:
        wts = np.clip(np.minimum(k + 1, (a + scale)[:, None]) - np.maximum(k, a[:, None]), 0, None) / scale
        wts[(k < 0) | (k >= size)] = 0.0
    return np.clip(k, 0, size - 1), wts


def view(planes, x0, y0, scale, blur, width=WIDTH, height=HEIGHT):
    """The camera's frame of the planes with its top-left sample at (x0, y0) truth samples."""
    _, h, w = planes.shape
    ky, wy = footprint_taps(height, y0 * scale, scale, blur, h)
    kx, wx = footprint_taps(width, x0 * scale, scale, blur, w)
    out = []
    for p in planes:
        rows = (p[ky] * wy[:, :, None]).sum(axis=1)           # height x w
        out.append((rows[:, kx] * wx[None]).sum(axis=2))     # height x width
    return np.stack(out)


_object_cache = {}


def object_planes(photo, corner, size):
    """The object's planes (premultiplied by its mask) and its mask: an ellipse with a soft rim cut from a
    photograph."""
    key = (photo, corner, size)
    if key not in _object_cache:
        (x, y), (w, h) = corner, size
        piece = photo_planes(photo)[:, y:y + h, x:x + w]
        yy, xx = np.mgrid[0:h, 0:w]
        r = np.sqrt(((xx + 0.5 - w / 2) / (w / 2)) ** 2 + ((yy + 0.5 - h / 2) / (h / 2)) ** 2)
        mask = np.clip((1.0 - r) / 0.08, 0.0, 1.0)
        _object_cache[key] = (piece * mask, mask[None])
    return _object_cache[key]


def truth_frame(scene, t):
    """Frame t of the scene (t counts frames, or fields for the interlaced version) as float Y, Cb, Cr planes."""
    planes = photo_planes(scene["photo"])
    x0 = scene["origin"][0] + scene["motion"][0] * t
    y0 = scene["origin"][1] + scene["motion"][1] * t
    frame = view(planes, x0, y0, scene["scale"], scene["blur"])
    if "object" in scene:
        photo, corner, size, (ox, oy), (vx, vy) = scene["object"]
        piece, mask = object_planes(photo, corner, size)
        # The object's frame: truth sample i lies at -(o + v t) + i in the object's own truth samples.
        px, py = -(ox + vx * t), -(oy + vy * t)
        fg = view(piece, px, py, scene["scale"], scene["blur"])
        cover = view(mask, px, py, scene["scale"], scene["blur"])
        frame = frame * (1.0 - cover) + fg
    return frame


def to8(planes):
    return np.clip(np.rint(planes), 0, 255).astype(np.uint8)


def reduce_cosited(planes):
    """The engine's sampling: a [1 2 1] binomial centred on the even samples (edges repeated), every second
    sample."""
    def half(a, axis):
        a = np.moveaxis(a, axis, -1)
        padded = np.concatenate([a[..., :1], a, a[..., -1:]], axis=-1)
        out = 0.25 * padded[..., 0:-2] + 0.5 * padded[..., 1:-1] + 0.25 * padded[..., 2:]
        return np.moveaxis(out[..., ::2], -1, axis)
    return half(half(planes, 1), 2)


def weave(first, second):
    """One interlaced frame: the even rows (top field) from the first frame, the odd ones from the second."""
    out = first.copy()
    out[:, 1::2] = second[:, 1::2]
    return out


# ---- YUV4MPEG2 ---------------------------------------------------------------------------------------------

def write_y4m(path, frames, interlaced=False):
    """8-bit Y, Cb, Cr frames (3 x h x w) as 4:2:0; the chroma is the mean of each 2 x 2 block (of each field's
    rows for interlaced frames)."""
    _, h, w = frames[0].shape
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F25:1 %s A1:1 C420jpeg\n" % (w, h, b"It" if interlaced else b"Ip"))
        for fr in frames:
            c = fr[1:].astype(np.float64)
            if interlaced:  # each field's chroma from its own rows; chroma rows alternate fields as luma rows do
                fields = [c[:, p::2].reshape(2, h // 4, 2, w // 2, 2).mean(axis=(2, 4)) for p in (0, 1)]
                c = np.empty((2, h // 2, w // 2))
                c[:, 0::2], c[:, 1::2] = fields
            else:
                c = c.reshape(2, h // 2, 2, w // 2, 2).mean(axis=(2, 4))
            f.write(b"FRAME\n")
            f.write(fr[0].tobytes())
            f.write(to8(c).tobytes())


def read_y4m(path):
    """Frames of an 8-bit 4:2:0 or 4:4:4 stream as (Y, Cb, Cr) arrays of uint8."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    tags = data[:end].split()
    w = int([t for t in tags if t.startswith(b"W")][0][1:])
    h = int([t for t in tags if t.startswith(b"H")][0][1:])
    is444 = any(t.startswith(b"C444") for t in tags)
    cw, ch = (w, h) if is444 else ((w + 1) // 2, (h + 1) // 2)
    frames, pos = [], end + 1
    size = w * h + 2 * cw * ch
    while pos < len(data):
        pos = data.index(b"\n", pos) + 1
        buf = np.frombuffer(data, np.uint8, size, pos)
        frames.append((buf[:w * h].reshape(h, w), buf[w * h:w * h + cw * ch].reshape(ch, cw),
                       buf[w * h + cw * ch:].reshape(ch, cw)))
        pos += size
    return frames


def through_x264(path, interlaced, work):
    """The stream encoded by libx264 at CRF 23 (interlaced coding for an interlaced stream) and decoded again, in
    place. The decoded stream may not say its field order; the engines and the peers are told top field first."""
    coded = os.path.join(work, "coded.mkv")
    params = ["-x264-params", "interlaced=1:tff=1"] if interlaced else []
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-threads", "1", "-c:v", "libx264", "-preset",
                    "medium", "-crf", str(CRF)] + params + [coded], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-threads", "1", "-i", coded, "-pix_fmt", "yuv420p", "-f",
                    "yuv4mpegpipe", path], check=True)


def make(out, names=None):
    """Writes, for each sequence S: S.truth.y4m (progressive truth), S.small.y4m (the 2x engine's input),
    S.fields.y4m (the truth at the field rate), S.woven.y4m (the deinterlacer's input) and S.woven-small.y4m (the
    deinterlace-then-2x engine's input)."""
    os.makedirs(out, exist_ok=True)
    for name, scene in SEQUENCES:
        if names and name not in names:
            continue
        truth = [truth_frame(scene, t) for t in range(FRAMES)]
        write_y4m(os.path.join(out, name + ".truth.y4m"), [to8(f) for f in truth])
        write_y4m(os.path.join(out, name + ".small.y4m"), [to8(reduce_cosited(f)) for f in truth])
        fields = [truth_frame(scene, t) for t in range(2 * INTERLACED_FRAMES)]
        write_y4m(os.path.join(out, name + ".fields.y4m"), [to8(f) for f in fields])
        woven = [to8(weave(fields[2 * k], fields[2 * k + 1])) for k in range(INTERLACED_FRAMES)]
        write_y4m(os.path.join(out, name + ".woven.y4m"), woven, interlaced=True)
        small = [reduce_cosited(f) for f in fields]
        woven_small = [to8(weave(small[2 * k], small[2 * k + 1])) for k in range(INTERLACED_FRAMES)]
        write_y4m(os.path.join(out, name + ".woven-small.y4m"), woven_small, interlaced=True)
        if scene.get("codec"):
            through_x264(os.path.join(out, name + ".small.y4m"), False, out)
            through_x264(os.path.join(out, name + ".woven.y4m"), True, out)
            through_x264(os.path.join(out, name + ".woven-small.y4m"), True, out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
