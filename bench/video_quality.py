#!/usr/bin/python3
"""Video engines against ffmpeg on sequences that look like real video: luma PSNR per sequence and method.

The sequences (bench/video_sequences.py) come with their truth; the 2x engines' inputs in two reductions
(binomial, gauss), each scored on its own. Methods:

  - 2x: the example host's 2x engine at the library's own defaults and at the host's (recommended) defaults, and
    Lanczos-3 (ffmpeg's lanczos kernel, a = 3) on the engine's grid: output (2x, 2y) is input (x, y), the samples
    between from the six nearest on their row or column;
  - deinterlacing: the deinterlace-only engine at both sets of defaults, ffmpeg's bwdif and yadif (one frame per
    field, top field first);
  - deinterlacing then 2x: the deinterlace-then-2x engine at both sets of defaults, bwdif then Lanczos-3 as above.

PSNR of the studio-swing BT.601 Y against the truth, over the frames that have all their sources: the 2x engine
uses the three frames on each side, so the first and last three are left out; the deinterlacers the fields of the
first and last four interlaced frames. Writes the tables (the 2x engines per sequence and reduction, the
deinterlace-only engine per sequence, each with its mean and its worst gain over the peers) into bench/README.md
(between "<!-- video quality table -->" and "<!-- end video quality table -->"), bench/video_quality.csv and the
plot bench/video_quality.png.

    bench/video_quality.py [--build build/release] [--workers 6] [--sequences DIR]

Each engine run is one host process on one thread (OMP_NUM_THREADS=1), --workers of them at a time. --sequences
keeps the generated sequences in DIR (made when missing) for later runs. Needs ffmpeg and python3-matplotlib
(Debian packages), which the script installs when they are missing and it runs as root; the library's own build and
CI do not need them.
"""

import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

from quality_script import ensure_packages, write_readme_section

ensure_packages()
import numpy as np  # noqa: E402

import video_sequences as vs  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MARK_BEGIN = "<!-- video quality table -->"
MARK_END = "<!-- end video quality table -->"
SKIP_FRAMES = 3       # 2x: frames at each end without all seven sources
SKIP_INTERLACED = 4   # deinterlacers: interlaced frames at each end left out

# The library's own defaults of the engines (the host's flags), for the rows that show them.
LIBRARY_2X_DEFAULTS = {"strength": 4.0, "grid-strength": 0.0, "balance": 0.65, "presharpen": 1.1, "sharpen": 1.1,
                       "candidates": 3, "chroma-median": 1, "chroma-source": 0, "noise": 0}
LIBRARY_FIELD_DEFAULTS = {"field-candidates": 2, "field-strength": 4.0, "field-prior": 0.03, "field-balance": 0.65}


# ---- Measures -----------------------------------------------------------------------------------------------

def luma(path):
    return [f[0] for f in vs.read_y4m(path)]


def psnr(frames, truth, first, last):
    """Luma PSNR over frames first .. last - 1 (the MSE of all their samples together)."""
    mse = np.mean([np.mean((frames[i].astype(np.float64) - truth[i]) ** 2) for i in range(first, last)])
    return 99.0 if mse == 0 else 10.0 * np.log10(255.0 * 255.0 / mse)


def lanczos2x(plane):
    """Lanczos-3 enlargement on the engine's grid: even outputs are the samples, odd ones halfway between."""
    d = np.array([2.5, 1.5, 0.5, 0.5, 1.5, 2.5])
    w = np.sinc(d) * np.sinc(d / 3.0)
    w /= w.sum()

    def along(a, axis):
        a = np.moveaxis(a, axis, -1)
        n = a.shape[-1]
        padded = np.concatenate([np.repeat(a[..., :1], 2, -1), a, np.repeat(a[..., -1:], 3, -1)], axis=-1)
        half = sum(w[k] * padded[..., k:k + n] for k in range(6))  # between samples x and x + 1
        out = np.empty(a.shape[:-1] + (2 * n,))
        out[..., 0::2], out[..., 1::2] = a, half
        return np.moveaxis(out, -1, axis)
    return np.clip(np.rint(along(along(plane.astype(np.float64), 0), 1)), 0, 255)


# ---- Runs ---------------------------------------------------------------------------------------------------

def host_flags(options):
    flags = []
    for key, value in sorted(options.items()):
        flags += ["--" + key, "%g" % value]
    return flags


def cases(kind, names=None):
    """What one kind of run is scored on: (sequence, reduction) pairs, the reduction None for the deinterlace-only
    engine, whose input is the woven truth."""
    names = names or vs.NAMES
    return [(n, None) for n in names] if kind == "deinterlace" else [(n, r) for n in names for r in vs.REDUCTIONS]


def case_label(case):
    return case[0] if case[1] is None else "%s %s" % case


class Runner:
    """Runs methods on the sequences in `seqdir`."""

    def __init__(self, host, seqdir, work, workers):
        self.host, self.seqdir, self.work = host, seqdir, work
        self.pool = concurrent.futures.ThreadPoolExecutor(workers)
        self.env = dict(os.environ, OMP_NUM_THREADS="1")
        self.truth = {}
        self.counter = 0

    def truth_of(self, name, fields):
        key = (name, fields)
        if key not in self.truth:
            self.truth[key] = luma(os.path.join(self.seqdir, name + (".fields.y4m" if fields else ".truth.y4m")))
        return self.truth[key]

    def scratch(self):
        self.counter += 1
        return os.path.join(self.work, "out%d.y4m" % self.counter)

    def source(self, case, kind):
        name, reduction = case
        suffix = {"2x": vs.small_name, "deinterlace-2x": vs.woven_small_name}.get(kind, lambda r: ".woven.y4m")
        return os.path.join(self.seqdir, name + suffix(reduction))

    def score(self, name, kind, frames):
        """PSNR of the output frames of one kind of run ("2x", "deinterlace", "deinterlace-2x")."""
        truth = self.truth_of(name, kind != "2x")
        if kind == "2x":
            return psnr(frames, truth, SKIP_FRAMES, vs.FRAMES - SKIP_FRAMES)
        return psnr(frames, truth, 2 * SKIP_INTERLACED, 2 * (vs.INTERLACED_FRAMES - SKIP_INTERLACED))

    def engine(self, case, kind, options):
        """PSNR of the host's engine on a case with the given flags (a dict; empty for the host's defaults)."""
        out = self.scratch()
        mode = [] if kind == "2x" else ["--" + kind]
        subprocess.run([self.host, self.source(case, kind), out, "--quiet"] + mode + host_flags(options), check=True,
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        frames = luma(out)
        os.remove(out)
        return self.score(case[0], kind, frames)

    def peer(self, case, kind, method):
        """PSNR of a peer: "lanczos" (2x), "bwdif" or "yadif" (deinterlace), "bwdif+lanczos" (deinterlace-2x)."""
        if method == "lanczos":
            return self.score(case[0], kind, [lanczos2x(y) for y in luma(self.source(case, kind))])
        out = self.scratch()
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-threads", "1", "-i", self.source(case, kind),
                        "-filter_threads", "1", "-vf",
                        "%s=mode=send_field:parity=tff:deint=all" % method.split("+")[0], "-f", "yuv4mpegpipe", out],
                       check=True)
        frames = luma(out)
        os.remove(out)
        if method.endswith("+lanczos"):
            frames = [lanczos2x(y) for y in frames]
        return self.score(case[0], kind, frames)

    def map(self, jobs):
        """Runs (function, args) jobs on the pool; their results in order."""
        futures = [self.pool.submit(f, *a) for f, a in jobs]
        return [f.result() for f in futures]


def prepare(seqdir):
    last = vs.woven_small_name(vs.REDUCTIONS[-1])  # the last file make() writes
    missing = [n for n in vs.NAMES if not os.path.exists(os.path.join(seqdir, n + last))]
    if missing:
        print("making the sequences %s in %s" % (", ".join(missing), seqdir), flush=True)
        vs.make(seqdir, missing)


def host_path(build):
    host = os.path.join(os.path.abspath(build), "examples", "qvrez2x_host")
    if not os.access(host, os.X_OK):
        sys.exit("no example host at %s: build the project first" % host)
    return host


# ---- The table ----------------------------------------------------------------------------------------------

# column key, header, kind, how
COLUMNS = [
    ("2x_library", "2x, library defaults", "2x", ("engine", dict(LIBRARY_2X_DEFAULTS))),
    ("2x_host", "2x, host defaults", "2x", ("engine", {})),
    ("2x_lanczos", "Lanczos-3", "2x", ("peer", "lanczos")),
    ("di2x_library", "deinterlace + 2x, library defaults", "deinterlace-2x",
     ("engine", dict(LIBRARY_FIELD_DEFAULTS, **LIBRARY_2X_DEFAULTS))),
    ("di2x_host", "deinterlace + 2x, host defaults", "deinterlace-2x", ("engine", {})),
    ("di2x_peer", "bwdif + Lanczos-3", "deinterlace-2x", ("peer", "bwdif+lanczos")),
    ("di_library", "deinterlace, library defaults", "deinterlace", ("engine", dict(LIBRARY_FIELD_DEFAULTS))),
    ("di_host", "deinterlace, host defaults", "deinterlace", ("engine", {})),
    ("di_bwdif", "bwdif", "deinterlace", ("peer", "bwdif")),
    ("di_yadif", "yadif", "deinterlace", ("peer", "yadif")),
]
HEADERS = dict((key, header) for key, header, _, _ in COLUMNS)
# kind, the engine's columns, the peer's column, further peers
GROUPS = [("2x", ["2x_library", "2x_host"], "2x_lanczos", []),
          ("deinterlace-2x", ["di2x_library", "di2x_host"], "di2x_peer", []),
          ("deinterlace", ["di_library", "di_host"], "di_bwdif", ["di_yadif"])]
# The tables: which kinds share one (the 2x engines run on the same cases).
TABLES = [["2x", "deinterlace-2x"], ["deinterlace"]]


def measure(runner):
    jobs, keys = [], []
    for key, _, kind, (how, what) in COLUMNS:
        for case in cases(kind):
            jobs.append((runner.engine if how == "engine" else runner.peer, (case, kind, what)))
            keys.append((case, key))
    return dict(zip(keys, runner.map(jobs)))


def gains(results, kind, key, peer):
    return [results[(c, key)] - results[(c, peer)] for c in cases(kind)]


def markdown(results):
    """One table per entry of TABLES: a row per case, its mean, and per engine column its worst gain over each
    peer of its kind."""
    out = []
    for kinds in TABLES:
        groups = [g for g in GROUPS if g[0] in kinds]
        keys = [k for _, members, peer, more in groups for k in members + [peer] + more]
        rows = cases(kinds[0])
        lines = ["| %s | %s |" % ("sequence" if kinds == ["deinterlace"] else "sequence, reduction",
                                  " | ".join(HEADERS[k] for k in keys)),
                 "|---|" + "---|" * len(keys)]
        for case in rows + ["mean"]:
            def value(k):
                return (np.mean([results[(c, k)] for c in rows]) if case == "mean" else results[(case, k)])
            cells = []
            for _, members, peer, more in groups:
                group = members + [peer] + more
                best = max(group, key=value)
                cells += ["**%.2f**" % value(k) if k == best else "%.2f" % value(k) for k in group]
            lines.append("| %s | %s |" % ("mean" if case == "mean" else case_label(case), " | ".join(cells)))
        for p in [0, 1] if kinds == ["deinterlace"] else [0]:
            cells, name = [], None
            for kind, members, peer, more in groups:
                against = ([peer] + more)[p]
                name = name or HEADERS[against]
                cells += ["%+.2f" % min(gains(results, kind, k, against)) for k in members] + [""] * (1 + len(more))
            title = "worst gain over %s" % ("the peer" if kinds != ["deinterlace"] else name)
            lines.append("| %s | %s |" % (title, " | ".join(cells)))
        out.append("\n".join(lines))
    return "\n\n".join(out)


def write_csv(results):
    with open(os.path.join(HERE, "video_quality.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["sequence", "reduction", "method", "engine", "luma_psnr_db"])
        for key, header, kind, _ in COLUMNS:
            for case in cases(kind):
                w.writerow([case[0], case[1] or "", header, kind, "%.3f" % results[(case, key)]])


def plot(results):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(3, 1, figsize=(13, 11), dpi=100)
    for ax, (kind, members, peer, more) in zip(axes, GROUPS):
        labels = [case_label(c) for c in cases(kind)]
        x = np.arange(len(labels))
        others = members + more
        width = 0.8 / len(others)
        for i, key in enumerate(others):
            ax.bar(x + (i - (len(others) - 1) / 2) * width, gains(results, kind, key, peer), width,
                   label=HEADERS[key])
        ax.axhline(0, color="black", linewidth=0.8)
        ax.set_xticks(x)
        ax.set_xticklabels(labels, rotation=30, ha="right", fontsize=8)
        ax.set_title("%s: luma PSNR over %s (dB)" % (kind, HEADERS[peer]), fontsize=10)
        ax.grid(True, axis="y", alpha=0.3)
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(HERE, "video_quality.png"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--workers", type=int, default=6)
    ap.add_argument("--sequences", default=None)
    args = ap.parse_args()
    host = host_path(args.build)
    with tempfile.TemporaryDirectory() as work:
        seqdir = args.sequences or os.path.join(work, "sequences")
        prepare(seqdir)
        runner = Runner(host, seqdir, work, args.workers)
        results = measure(runner)
    text = markdown(results)
    print(text)
    write_readme_section(MARK_BEGIN, MARK_END, text)
    write_csv(results)
    plot(results)


if __name__ == "__main__":
    main()
