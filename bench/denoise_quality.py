#!/usr/bin/python3
"""Denoising quality against peers: PSNR and wall time per method, noise level and photograph.

Adds seeded Gaussian noise of 5, 10, 15 and 25 levels to every sample of each bundled photograph, denoises it with
the example host (noise estimated, then told the true level) and with ffmpeg's dctdnoiz, nlmeans and bm3d, and
writes

  - the table (method x noise level x photograph, PSNR and seconds) into bench/README.md, between the markers
    "<!-- quality table -->" and "<!-- end quality table -->", and as bench/denoise_quality.csv;
  - the plot (mean PSNR over the photographs against the noise level, one line per method) as
    bench/denoise_quality.png.

    bench/denoise_quality.py [--build build/release] [--threads N] [--levels 5,10,15,25] [--bundled]

--bundled only prints the table of the bundled noisy photograph (data/evening-glow-noisy12.png, noise 12) and
changes no file. Needs ffmpeg and matplotlib (Debian packages ffmpeg and python3-matplotlib), which the script
installs when they are missing and it runs as root; the library's own build and CI do not need them.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

from quality_script import ensure_packages, write_readme_section

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PHOTOS = ["evening-glow", "colorful-cups", "summer-1am"]
SEED = 20261213
MARK_BEGIN = "<!-- quality table -->"
MARK_END = "<!-- end quality table -->"


ensure_packages()
import numpy as np  # noqa: E402


# ---- Images: decoded and encoded by ffmpeg, held as height x width x 3 arrays of uint8 or uint16 ----------------

def probe_size(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                          "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout
    w, h = out.strip().split(",")
    return int(w), int(h)


def read_image(path, bits):
    w, h = probe_size(path)
    fmt, dtype = ("rgb24", np.uint8) if bits == 8 else ("rgb48le", "<u2")
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", fmt, "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=dtype).reshape(h, w, 3)


def write_image(path, pixels):
    h, w, _ = pixels.shape
    fmt = "rgb24" if pixels.dtype == np.uint8 else "rgb48le"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", fmt, "-s", "%dx%d" % (w, h), "-i",
                    "-", path], input=pixels.astype(pixels.dtype.newbyteorder("<")).tobytes(),
                   check=True)


def psnr(pixels, clean):
    top = 255.0 if clean.dtype == np.uint8 else 65535.0
    mse = np.mean((pixels.astype(np.float64) - clean.astype(np.float64)) ** 2)
    return float("inf") if mse == 0 else 10.0 * np.log10(top * top / mse)


def noisy_versions(clean8, level, seed):
    """The photograph with Gaussian noise of `level` 8-bit levels on every sample (rounded, clipped), as 8- and
    16-bit images; one noise field for both, scaled by 257 for 16 bits."""
    noise = np.random.default_rng(seed).normal(0.0, level, clean8.shape)
    noisy8 = np.clip(np.rint(clean8 + noise), 0, 255).astype(np.uint8)
    noisy16 = np.clip(np.rint((clean8 + noise) * 257.0), 0, 65535).astype(np.uint16)
    return noisy8, noisy16


# ---- Methods ------------------------------------------------------------------------------------------------

class Methods:
    def __init__(self, host, threads):
        self.host = host
        self.threads = threads
        self.env = dict(os.environ, OMP_NUM_THREADS=str(threads))

    def timed(self, argv):
        t0 = time.monotonic()
        subprocess.run(argv, check=True, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic() - t0

    def ours(self, src, dst, level):
        """The example host at its defaults: the noise estimated (level None) or the true level given."""
        extra = [] if level is None else ["--noise", "%g" % level]
        return self.timed([self.host, src, dst] + extra)

    def ffmpeg(self, src, dst, chain):
        return self.timed(["ffmpeg", "-v", "error", "-y", "-threads", str(self.threads), "-filter_threads",
                           str(self.threads), "-i", src, "-vf", chain, dst])

    # Peers' settings: dctdnoiz is given the true level; nlmeans' strength is 0.75 x the level (best of 0.5, 0.75
    # and 1 on these photographs); bm3d works on the R, G, B planes with 4 x the level (best of 2, 3, 4 and 6;
    # groups of 16 blocks did no better), its default one-block groups and basic estimate.
    def dctdnoiz(self, src, dst, level):
        return self.ffmpeg(src, dst, "dctdnoiz=sigma=%g" % level)

    def nlmeans(self, src, dst, level):
        return self.ffmpeg(src, dst, "nlmeans=s=%g" % min(30.0, max(1.0, 0.75 * level)))

    def bm3d(self, src, dst, level):
        return self.ffmpeg(src, dst, "format=gbrp,bm3d=sigma=%g,format=rgb24" % (4 * level))


METHODS = [  # key, label, 8/16-bit, runner
    ("blind", "qvrestore, noise estimated", 8, lambda m, s, d, lv: m.ours(s, d, None)),
    ("true", "qvrestore, true level", 8, lambda m, s, d, lv: m.ours(s, d, lv)),
    ("dctdnoiz", "ffmpeg dctdnoiz", 8, lambda m, s, d, lv: m.dctdnoiz(s, d, lv)),
    ("nlmeans", "ffmpeg nlmeans", 8, lambda m, s, d, lv: m.nlmeans(s, d, lv)),
    ("bm3d", "ffmpeg bm3d", 8, lambda m, s, d, lv: m.bm3d(s, d, lv)),
    ("blind16", "qvrestore 16-bit, noise estimated", 16, lambda m, s, d, lv: m.ours(s, d, None)),
    ("true16", "qvrestore 16-bit, true level", 16, lambda m, s, d, lv: m.ours(s, d, lv)),
]
PLOTTED = ["blind", "true", "dctdnoiz", "nlmeans", "bm3d"]


def run_one(methods, key, runner, bits, noisy_path, clean, level, work):
    out = os.path.join(work, "%s.png" % key)
    seconds = runner(methods, noisy_path, out, level)
    return psnr(read_image(out, bits), clean), seconds


# ---- Outputs ------------------------------------------------------------------------------------------------

def mean_rows(results, levels):
    """{(key, level): (mean PSNR, mean seconds)} over the photographs."""
    means = {}
    for key, _, _, _ in METHODS:
        for level in levels:
            cells = [results[(key, photo, level)] for photo in PHOTOS if (key, photo, level) in results]
            if cells:
                means[(key, level)] = (sum(c[0] for c in cells) / len(cells), sum(c[1] for c in cells) / len(cells))
    return means


def markdown(results, noisy, levels, threads):
    means = mean_rows(results, levels)
    keys = [k for k, _, bits, _ in METHODS if bits == 8]
    labels = dict((k, label) for k, label, _, _ in METHODS)
    lines = ["PSNR in dB (over R, G, B) and wall seconds per 1280 x 800 photograph, %d threads each." % threads, ""]
    lines.append("| photograph | noise | noisy | " + " | ".join(labels[k] for k in keys) + " |")
    lines.append("|---|---|---|" + "---|" * len(keys))
    for photo in PHOTOS + ["mean"]:
        for level in levels:
            if photo == "mean":
                row = ["**mean**", str(level), "%.2f" % (sum(noisy[(p, level)] for p in PHOTOS) / len(PHOTOS))]
                row += ["**%.2f** (%.1f s)" % means[(k, level)] for k in keys]
            else:
                row = [photo, str(level), "%.2f" % noisy[(photo, level)]]
                row += ["%.2f (%.1f s)" % results[(k, photo, level)] for k in keys]
            lines.append("| " + " | ".join(row) + " |")
    lines += ["", "16-bit PNG (the same noise, scaled by 257), mean over the photographs:", ""]
    keys16 = [k for k, _, bits, _ in METHODS if bits == 16]
    lines.append("| noise | " + " | ".join(labels[k] for k in keys16) + " |")
    lines.append("|---|" + "---|" * len(keys16))
    for level in levels:
        lines.append("| %d | " % level + " | ".join("%.2f (%.1f s)" % means[(k, level)] for k in keys16) + " |")
    return "\n".join(lines)


def write_csv(results, noisy):
    with open(os.path.join(HERE, "denoise_quality.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["method", "photograph", "noise", "bits", "psnr_db", "seconds"])
        for photo, level in sorted(noisy):
            w.writerow(["noisy", photo, level, 8, "%.3f" % noisy[(photo, level)], ""])
        for key, _, bits, _ in METHODS:
            for (k, photo, level), (p, s) in sorted(results.items()):
                if k == key:
                    w.writerow([key, photo, level, bits, "%.3f" % p, "%.2f" % s])


def plot(results, levels):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    means = mean_rows(results, levels)
    labels = dict((k, label) for k, label, _, _ in METHODS)
    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    for key, style in zip(PLOTTED, ["o-", "s--", "^-", "v-", "d-"]):
        ax.plot(levels, [means[(key, lv)][0] for lv in levels], style, label=labels[key])
    ax.set_xlabel("Gaussian noise per sample (8-bit levels)")
    ax.set_ylabel("PSNR (dB), mean over %d photographs" % len(PHOTOS))
    ax.set_xticks(levels)
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(HERE, "denoise_quality.png"))


# ---- Main ---------------------------------------------------------------------------------------------------

def bundled(methods, work):
    clean = read_image(os.path.join(ROOT, "data", "evening-glow.png"), 8)
    noisy_path = os.path.join(ROOT, "data", "evening-glow-noisy12.png")
    print("%-34s %9s %9s" % ("method (bundled photograph, noise 12)", "PSNR", "time"))
    print("%-34s %6.2f dB" % ("noisy input", psnr(read_image(noisy_path, 8), clean)))
    for key, label, bits, runner in METHODS:
        if bits == 8:
            p, s = run_one(methods, key, runner, bits, noisy_path, clean, 12, work)
            print("%-34s %6.2f dB %7.2f s" % (label, p, s))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--levels", default="5,10,15,25")
    ap.add_argument("--bundled", action="store_true")
    args = ap.parse_args()
    host = os.path.join(os.path.abspath(args.build), "examples", "qvdenoise_host")
    if not os.access(host, os.X_OK):
        sys.exit("no example host at %s: build the project first" % host)
    methods = Methods(host, args.threads)
    levels = [int(v) for v in args.levels.split(",")]
    with tempfile.TemporaryDirectory() as work:
        if args.bundled:
            bundled(methods, work)
            return
        results, noisy = {}, {}
        for index, photo in enumerate(PHOTOS):
            clean8 = read_image(os.path.join(ROOT, "data", photo + ".png"), 8)
            clean16 = clean8.astype(np.uint16) * 257
            for level in levels:
                noisy8, noisy16 = noisy_versions(clean8, level, SEED + 100 * level + index)
                noisy[(photo, level)] = psnr(noisy8, clean8)
                paths = {8: os.path.join(work, "noisy8.png"), 16: os.path.join(work, "noisy16.png")}
                write_image(paths[8], noisy8)
                write_image(paths[16], noisy16)
                for key, _, bits, runner in METHODS:
                    clean = clean8 if bits == 8 else clean16
                    results[(key, photo, level)] = run_one(methods, key, runner, bits, paths[bits], clean, level,
                                                           work)
                    print("%-14s %3d %-9s %6.2f dB %6.1f s" % ((photo, level, key) + results[(key, photo, level)]),
                          flush=True)
    text = markdown(results, noisy, levels, args.threads)
    print(text)
    write_readme_section(MARK_BEGIN, MARK_END, text)
    write_csv(results, noisy)
    plot(results, levels)


if __name__ == "__main__":
    main()
