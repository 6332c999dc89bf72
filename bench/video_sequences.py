#!/usr/bin/python3
"""Test sequences that look like real video, made from the photographs in data/, with their truth.

A scene is a photograph seen by a camera: every truth sample is the mean of the photograph over its footprint (a
square of `scale` photograph samples, placed at any fractional position, so motion of any size is exact), or for
soft content a Gaussian of it (as animation and broadcast video are, blurred and reduced). Objects, pieces of
photographs cut out by an ellipse, move over it. The sequences:

  pan           a sharp photograph panning by (1.5, 0.5) truth samples a frame (the bench's synthetic pan)
  soft-pan      a blurred, reduced photograph (a Gaussian of 0.6 truth samples over footprints of 2.5 photograph
                samples) panning slowly, (0.6, 0.2) a frame
  slow-pan      a sharp photograph drifting by (0.3, 0.1) a frame: sub-pixel motion
  local         a still background with an object (a piece of another photograph) moving over it
  x264-soft     soft-pan with the engine's input through ffmpeg's libx264 (CRF 23) and decoded again
  x264-local    local likewise
  coded-pan     a sharp photograph panning by (1.0, -0.4), the truth itself through libx264 (CRF 23) and decoded:
                the codec's artefacts are in the truth and in everything made from it, as in compressed footage
  coded-local   a fixed camera (a still background) with an object crossing it, the truth through libx264
  cartoon       animation-like content: a posterised photograph with drawn dark outlines (flat colour regions,
                hard edges) panning slowly, with three outlined objects moving in parts: two cross (one passes
                in front of the other), two squash and stretch, and two move on twos (a new position every
                second frame, as animation is drawn)
  coded-cartoon cartoon with the truth through libx264

Each comes as a progressive sequence (for the 2x engine) and an interlaced one (for the deinterlacers): the same
scene at the field rate, two consecutive truth frames woven into one interlaced frame (top field from the first).
The engines' inputs: for the 2x engine each truth frame reduced 2x on its grid in two ways, each followed by every
second row and column (output sample (2x, 2y) is input sample (x, y)): a [1 2 1] binomial centred on the even
samples ("binomial"), and a Gaussian of deviation 1.0 fine-grid samples centred on them ("gauss", softer); for the
deinterlacer the woven truth; for the deinterlace-then-2x engine the woven reductions. The x264-* sequences pass
what the engine gets through libx264 (interlaced coding for the interlaced ones) and keep the truth clean; the
coded-* ones pass the truth (progressive, at the frame or the field rate) and make the engines' inputs from the
decoded truth.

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
# the interlaced version), the moving objects (each its photograph, its top-left in that photograph, its size, its
# first top-left and motion in truth samples, and optionally a squash-and-stretch amplitude and period in frames and
# whether it moves on twos; later objects in front of earlier ones), whether the engine's input goes through the
# codec ("codec") or the truth does ("coded_truth"), and whether photographs are drawn as cels ("cel").
LOCAL_OBJECT = dict(photo="colorful-cups", corner=(420, 250), size=(300, 220), at=(40.0, 60.0), motion=(2.5, 0.75))
CARTOON = dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(40.0, 60.0), motion=(0.5, 0.0), cel=True,
               objects=[dict(photo="colorful-cups", corner=(800, 420), size=(150, 150), at=(200.0, 170.0),
                             motion=(1.0, -1.5), squash=(0.15, 6.0)),
                        dict(photo="colorful-cups", corner=(420, 250), size=(300, 220), at=(120.0, 90.0),
                             motion=(2.0, 0.25), squash=(0.1, 8.0), twos=True),
                        dict(photo="colorful-cups", corner=(100, 100), size=(200, 200), at=(280.0, 60.0),
                             motion=(-3.0, 0.5), twos=True)])
SEQUENCES = [
    ("pan", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(20.0, 30.0), motion=(1.5, 0.5))),
    ("soft-pan", dict(photo="colorful-cups", scale=2.5, blur=0.6, origin=(10.0, 10.0), motion=(0.6, 0.2))),
    ("slow-pan", dict(photo="summer-1am", scale=2.0, blur=0.0, origin=(60.0, 50.0), motion=(0.3, 0.1))),
    ("local", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(100.0, 80.0), motion=(0.0, 0.0),
                   objects=[LOCAL_OBJECT])),
    ("x264-soft", dict(photo="colorful-cups", scale=2.5, blur=0.6, origin=(10.0, 10.0), motion=(0.6, 0.2),
                       codec=True)),
    ("x264-local", dict(photo="evening-glow", scale=2.0, blur=0.0, origin=(100.0, 80.0), motion=(0.0, 0.0),
                        objects=[LOCAL_OBJECT], codec=True)),
    ("coded-pan", dict(photo="colorful-cups", scale=2.0, blur=0.0, origin=(30.0, 40.0), motion=(1.0, -0.4),
                       coded_truth=True)),
    ("coded-local", dict(photo="summer-1am", scale=2.0, blur=0.0, origin=(80.0, 60.0), motion=(0.0, 0.0),
                         objects=[dict(photo="evening-glow", corner=(600, 300), size=(260, 200), at=(300.0, 40.0),
                                       motion=(-2.0, 0.5))], coded_truth=True)),
    ("cartoon", CARTOON),
    ("coded-cartoon", dict(CARTOON, coded_truth=True)),
]
REDUCTIONS = ["binomial", "gauss"]  # the 2x engine's inputs: S.small.y4m and S.small-gauss.y4m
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
    return view_at(planes, (x0 * scale, y0 * scale), (scale, scale), blur, width, height)


def view_at(planes, start, scales, blur, width=WIDTH, height=HEIGHT):
    """The camera's frame of the planes: truth sample (i, j) covers the photograph from start + scales x (i, j), in
    photograph samples, over footprints of scales (x, y)."""
    _, h, w = planes.shape
    ky, wy = footprint_taps(height, start[1], scales[1], blur, h)
    kx, wx = footprint_taps(width, start[0], scales[0], blur, w)
    out = []
    for p in planes:
        rows = (p[ky] * wy[:, :, None]).sum(axis=1)           # height x w
        out.append((rows[:, kx] * wx[None]).sum(axis=2))     # height x width
    return np.stack(out)


# ---- Cels: photographs drawn as animation is -----------------------------------------------------------------

CEL_STEPS = (36.0, 20.0, 20.0)  # posterisation steps of Y, Cb and Cr
INK = (24.0, 128.0, 128.0)      # the outlines' colour
RIM = 5                         # width of an object's outline, in photograph samples

_cels = {}


def filter_axis(a, taps, axis):
    """The odd-length filter taps (centred) along one axis of the array, edges repeated."""
    r = len(taps) // 2
    a = np.moveaxis(a, axis, -1)
    n = a.shape[-1]
    padded = np.concatenate([np.repeat(a[..., :1], r, -1), a, np.repeat(a[..., -1:], r, -1)], axis=-1)
    return np.moveaxis(sum(taps[k] * padded[..., k:k + n] for k in range(2 * r + 1)), -1, axis)


def gauss_taps(sigma, r):
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    return list(k / k.sum())


def smooth(planes, sigma):
    """A Gaussian of deviation sigma over the rows and columns of each plane (edges repeated)."""
    taps = gauss_taps(sigma, int(3 * sigma + 0.5))
    return filter_axis(filter_axis(planes, taps, 1), taps, 2)


def cel_planes(name):
    """The photograph as a cel: smoothed, each of Y, Cb, Cr posterised to flat levels, and a dark outline about
    three photograph samples wide drawn wherever the levels change."""
    if name not in _cels:
        steps = np.array(CEL_STEPS)[:, None, None]
        level = np.floor(smooth(photo_planes(name), 3.0) / steps)
        flat = (level + 0.5) * steps
        label = (level[0] * 64 + level[1]) * 64 + level[2]
        edge = np.zeros(label.shape, bool)
        edge[:, 1:] |= label[:, 1:] != label[:, :-1]
        edge[1:] |= label[1:] != label[:-1]
        line = edge.copy()
        line[1:] |= edge[:-1]
        line[:-1] |= edge[1:]
        ink = line.copy()
        ink[:, 1:] |= line[:, :-1]
        ink[:, :-1] |= line[:, 1:]
        flat[:, ink] = np.array(INK)[:, None]
        _cels[name] = flat
    return _cels[name]


_object_cache = {}


def object_planes(photo, corner, size, cel):
    """The object's planes (premultiplied by its mask) and its mask: an ellipse cut from a photograph, with a soft rim,
    or for a cel a hard one drawn with a dark outline."""
    key = (photo, corner, size, cel)
    if key not in _object_cache:
        (x, y), (w, h) = corner, size
        piece = (cel_planes(photo) if cel else photo_planes(photo))[:, y:y + h, x:x + w].copy()
        yy, xx = np.mgrid[0:h, 0:w]
        r = np.sqrt(((xx + 0.5 - w / 2) / (w / 2)) ** 2 + ((yy + 0.5 - h / 2) / (h / 2)) ** 2)
        if cel:
            mask = (r < 1.0).astype(np.float64)
            piece[:, r >= 1.0 - RIM / (min(w, h) / 2)] = np.array(INK)[:, None]
        else:
            mask = np.clip((1.0 - r) / 0.08, 0.0, 1.0)
        _object_cache[key] = (piece * mask, mask[None])
    return _object_cache[key]


def truth_frame(scene, t):
    """Frame t of the scene (t counts frames, or fields for the interlaced version) as float Y, Cb, Cr planes."""
    cel = scene.get("cel", False)
    scale, blur = scene["scale"], scene["blur"]
    x0 = scene["origin"][0] + scene["motion"][0] * t
    y0 = scene["origin"][1] + scene["motion"][1] * t
    frame = view(cel_planes(scene["photo"]) if cel else photo_planes(scene["photo"]), x0, y0, scale, blur)
    for obj in scene.get("objects", []):
        piece, mask = object_planes(obj["photo"], obj["corner"], obj["size"], cel)
        s = 2 * (t // 2) if obj.get("twos") else t
        amplitude, period = obj.get("squash", (0.0, 1.0))
        g = amplitude * np.sin(2.0 * np.pi * s / period)
        sx, sy = scale / (1.0 + g), scale / (1.0 - g)  # photograph samples per truth sample: wider, then taller
        # Truth sample i lies at i - (a + v s) in the object's unsquashed truth samples; squashing keeps its centre.
        (ax, ay), (vx, vy), (w, h) = obj["at"], obj["motion"], obj["size"]
        start = (-(ax + vx * s) * sx + 0.5 * w * (1.0 - sx / scale),
                 -(ay + vy * s) * sy + 0.5 * h * (1.0 - sy / scale))
        fg = view_at(piece, start, (sx, sy), blur)
        cover = view_at(mask, start, (sx, sy), blur)
        frame = frame * (1.0 - cover) + fg
    return frame


def to8(planes):
    return np.clip(np.rint(planes), 0, 255).astype(np.uint8)


def reduce_2x(planes, reduction="binomial"):
    """The engine's sampling: a low-pass centred on the even samples (edges repeated), then every second sample. The
    low-pass is a [1 2 1] binomial ("binomial") or a Gaussian of deviation 1.0 ("gauss")."""
    taps = REDUCTION_TAPS[reduction]
    return filter_axis(filter_axis(planes, taps, 1)[:, ::2], taps, 2)[:, :, ::2]


REDUCTION_TAPS = {"binomial": [0.25, 0.5, 0.25], "gauss": gauss_taps(1.0, 4)}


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
    os.remove(coded)


def decoded(frames, path, work):
    """The float frames through libx264 (progressive) and decoded again, written to path as well; the decoded
    chroma is repeated over its 2 x 2 blocks."""
    write_y4m(path, [to8(f) for f in frames])
    through_x264(path, False, work)
    out = []
    for y, cb, cr in read_y4m(path):
        c = np.stack([cb, cr]).astype(np.float64).repeat(2, axis=1).repeat(2, axis=2)
        out.append(np.concatenate([y[None].astype(np.float64), c]))
    return out


def small_name(reduction):
    return ".small.y4m" if reduction == "binomial" else ".small-%s.y4m" % reduction


def woven_small_name(reduction):
    return ".woven-small.y4m" if reduction == "binomial" else ".woven-small-%s.y4m" % reduction


def make(out, names=None):
    """Writes, for each sequence S: S.truth.y4m (progressive truth), S.small.y4m and S.small-gauss.y4m (the 2x
    engine's inputs), S.fields.y4m (the truth at the field rate), S.woven.y4m (the deinterlacer's input),
    S.woven-small.y4m and S.woven-small-gauss.y4m (the deinterlace-then-2x engine's inputs)."""
    os.makedirs(out, exist_ok=True)
    for name, scene in SEQUENCES:
        if names and name not in names:
            continue
        base = os.path.join(out, name)
        truth = [truth_frame(scene, t) for t in range(FRAMES)]
        fields = [truth_frame(scene, t) for t in range(2 * INTERLACED_FRAMES)]
        if scene.get("coded_truth"):
            truth = decoded(truth, base + ".truth.y4m", out)
            fields = decoded(fields, base + ".fields.y4m", out)
        else:
            write_y4m(base + ".truth.y4m", [to8(f) for f in truth])
            write_y4m(base + ".fields.y4m", [to8(f) for f in fields])
        woven = [to8(weave(fields[2 * k], fields[2 * k + 1])) for k in range(INTERLACED_FRAMES)]
        write_y4m(base + ".woven.y4m", woven, interlaced=True)
        inputs = [(base + ".woven.y4m", True)]
        for reduction in REDUCTIONS:
            write_y4m(base + small_name(reduction), [to8(reduce_2x(f, reduction)) for f in truth])
            small = [reduce_2x(f, reduction) for f in fields]
            woven_small = [to8(weave(small[2 * k], small[2 * k + 1])) for k in range(INTERLACED_FRAMES)]
            write_y4m(base + woven_small_name(reduction), woven_small, interlaced=True)
            inputs += [(base + small_name(reduction), False), (base + woven_small_name(reduction), True)]
        if scene.get("codec"):
            for path, interlaced in inputs:
                through_x264(path, interlaced, out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
