#!/usr/bin/python3
"""A search over the video engines' parameters on the sequences of bench/video_quality.py, by the worst case.

A setting's score, compared from its first figure on: for the 2x engine, its worst gain over Lanczos-3 over every
sequence and both reductions, then its mean gain; for the deinterlace-only engine, its worst gain over yadif while
that is negative (a setting that stays at or above yadif everywhere beats every one that does not), then its worst
gain over bwdif, then its mean gain over bwdif; for the deinterlace-then-2x engine, its worst gain over bwdif then
Lanczos-3, then the mean. So the setting chosen is the one whose worst sequence fares best, and no sequence carries
a mean that hides a loss on another.

By default a coordinate descent: each round tries every listed value of one parameter with the others held, on
every sequence, and keeps the value with the best score; rounds repeat over all parameters until none moves.
--product tries every combination of the listed values instead and prints the best --top settings. Prints every
setting tried with its gain per sequence (and reduction).

    bench/video_sweep.py 2x|deinterlace|deinterlace-2x [--build build/release] [--workers 6] [--sequences DIR]
        [--start flag=value,...] [--values flag=v/v/...,...] [--only flag,...] [--product] [--top 12]
        [--rounds 2] [--names sequence,...]

--start gives the first point (host flags without the dashes); every flag not given is the library's default.
--values replaces the values tried for the flags it names; --only sweeps only the listed flags. --names scores only
the listed sequences: run with one sequence, the search finds about the most any setting gains on it, a bound on
what one setting can gain on every sequence.
"""

import argparse
import itertools
import os
import tempfile

import video_quality as vq

# Values tried per host flag: around the settings that held on compressed footage.
GRID_2X = {
    "strength": [0.5, 1.0, 2.0, 4.0],
    "balance": [0.45, 0.65, 0.8],
    "presharpen": [1.0, 1.1],
    "sharpen": [1.0, 1.06, 1.1, 1.2],
    "candidates": [1, 3],
}
GRID_FIELDS = {
    "field-candidates": [1, 2, 3, 4, 6],
    "field-strength": [1.0, 2.0, 4.0, 6.0, 8.0],
    "field-prior": [0.0, 0.01, 0.03, 0.1],
    "field-balance": [0.3, 0.5, 0.65, 0.8, 1.0],
}
PEERS = {"2x": ["lanczos"], "deinterlace": ["bwdif", "yadif"], "deinterlace-2x": ["bwdif+lanczos"]}


def mean(values):
    return sum(values) / len(values)


def score(gains, kind):
    """The setting's score from its gains per case over each peer (dicts, the first peer first); larger is
    better."""
    first = list(gains[0].values())
    if kind == "deinterlace":
        return (min(0.0, min(gains[1].values())), min(first), mean(first))
    return (min(first), mean(first))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("kind", choices=sorted(PEERS))
    ap.add_argument("--build", default=os.path.join(vq.ROOT, "build", "release"))
    ap.add_argument("--workers", type=int, default=6)
    ap.add_argument("--sequences", default=None)
    ap.add_argument("--start", default="")
    ap.add_argument("--values", default="", help="flag=v/v/...,... replaces the values tried for those flags")
    ap.add_argument("--only", default="", help="comma-separated flags to sweep (default all of the engine's)")
    ap.add_argument("--product", action="store_true", help="try every combination instead of a descent")
    ap.add_argument("--top", type=int, default=12)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--names", default="", help="comma-separated sequences to score (default all)")
    args = ap.parse_args()
    cases = vq.cases(args.kind, args.names.split(",") if args.names else None)
    grid = {"2x": GRID_2X, "deinterlace": GRID_FIELDS, "deinterlace-2x": dict(GRID_FIELDS, **GRID_2X)}[args.kind]
    grid = dict(grid)
    for item in filter(None, args.values.split(",")):
        key, values = item.split("=")
        grid[key] = [float(v) for v in values.split("/")]
    if args.only:
        grid = dict((k, grid[k]) for k in args.only.split(","))
    point = dict(vq.LIBRARY_2X_DEFAULTS if args.kind == "2x" else
                 vq.LIBRARY_FIELD_DEFAULTS if args.kind == "deinterlace" else
                 dict(vq.LIBRARY_FIELD_DEFAULTS, **vq.LIBRARY_2X_DEFAULTS))
    for item in filter(None, args.start.split(",")):
        key, value = item.split("=")
        point[key] = float(value)
    with tempfile.TemporaryDirectory() as work:
        seqdir = args.sequences or os.path.join(work, "sequences")
        vq.prepare(seqdir)
        runner = vq.Runner(vq.host_path(args.build), seqdir, work, args.workers)
        peers = []
        for method in PEERS[args.kind]:
            peers.append(dict(zip(cases, runner.map([(runner.peer, (c, args.kind, method)) for c in cases]))))
            print("peer %s: %s" % (method, " ".join("%s %.2f" % (vq.case_label(c), v) for c, v in peers[-1].items())),
                  flush=True)
        print("cases: %s" % " ".join(vq.case_label(c) for c in cases), flush=True)
        seen = {}

        def evaluate(points):
            todo = [p for p in points if tuple(sorted(p.items())) not in seen]
            jobs = [(runner.engine, (c, args.kind, p)) for p in todo for c in cases]
            values = runner.map(jobs)
            for i, p in enumerate(todo):
                gains = [dict((c, values[i * len(cases) + j] - peer[c]) for j, c in enumerate(cases))
                         for peer in peers]
                seen[tuple(sorted(p.items()))] = gains
                print("%-72s worst %+.2f mean %+.2f%s | %s" % (
                    label(p), min(gains[0].values()), mean(list(gains[0].values())),
                    " (worst over %s %+.2f)" % (PEERS[args.kind][1], min(gains[1].values())) if len(gains) > 1 else "",
                    " ".join("%+.2f" % g for g in gains[0].values())), flush=True)
            return [seen[tuple(sorted(p.items()))] for p in points]

        def label(p):
            return " ".join("%s=%g" % kv for kv in sorted(p.items()) if kv[0] in grid)

        if args.product:
            keys = list(grid)
            trials = [dict(point, **dict(zip(keys, combo))) for combo in itertools.product(*(grid[k] for k in keys))]
            ranked = sorted(zip(trials, evaluate(trials)), key=lambda pg: score(pg[1], args.kind), reverse=True)
            print("best %d of %d:" % (min(args.top, len(ranked)), len(ranked)))
            for p, gains in ranked[:args.top]:
                print("  %s: score %s" % (label(p), " ".join("%+.2f" % v for v in score(gains, args.kind))))
            point = ranked[0][0]
        else:
            best = score(evaluate([point])[0], args.kind)
            for _ in range(args.rounds):
                moved = False
                for key, values in grid.items():
                    trials = [dict(point, **{key: v}) for v in values]
                    scores = [score(g, args.kind) for g in evaluate(trials)]
                    i = max(range(len(trials)), key=lambda j: scores[j])
                    if scores[i] > best:
                        best, point, moved = scores[i], trials[i], True
                        print("-> %s=%g (score %s)" % (key, point[key], " ".join("%+.3f" % v for v in best)),
                              flush=True)
                if not moved:
                    break
        gains = seen[tuple(sorted(point.items()))]
        print("best: %s" % ",".join("%s=%g" % kv for kv in sorted(point.items())))
        print("gains: %s; worst %+.2f, mean %+.2f" % (
            " ".join("%s %+.2f" % (vq.case_label(c), g) for c, g in gains[0].items()), min(gains[0].values()),
            mean(list(gains[0].values()))))


if __name__ == "__main__":
    main()
