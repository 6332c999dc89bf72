#!/usr/bin/python3
"""Coordinate descent over the video engines' parameters on the sequences of bench/video_quality.py.

Each round tries every listed value of one parameter with the others held, on every sequence, and keeps the value
with the best score: the mean luma PSNR gain over the peer (Lanczos-3 for the 2x engine, bwdif for the
deinterlacers, bwdif then Lanczos-3 for the deinterlace-then-2x engine) less twice the worst sequence's loss, so
that a setting with a sequence below the peer only wins when nothing else is left. Rounds repeat over all
parameters until none moves. Prints every setting tried with its gain per sequence.

    bench/video_sweep.py 2x|deinterlace|deinterlace-2x [--build build/release] [--workers 4] [--sequences DIR]
        [--start flag=value,...] [--rounds 2] [--only flag,...] [--names sequence,...]

--start gives the first point (host flags without the dashes); every flag not given is the library's default.
--names scores only the listed sequences: run with one sequence, the descent finds about the most any setting gains
on it, a bound on what one setting can gain on every sequence.
"""

import argparse
import os
import tempfile

import video_quality as vq

# Values tried per host flag.
GRID_2X = {
    "strength": [0.5, 0.6, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0],
    "grid-strength": [0.0, 0.75, 1.0, 2.0, 4.0],
    "balance": [0.0, 0.2, 0.3, 0.4, 0.5, 0.65, 0.8, 1.0],
    "presharpen": [1.0, 1.05, 1.1, 1.2, 1.4],
    "sharpen": [1.0, 1.06, 1.08, 1.1, 1.12, 1.15, 1.2, 1.3],
    "candidates": [1, 2, 3, 4, 6],
}
GRID_FIELDS = {
    "field-candidates": [1, 2, 3, 4, 6],
    "field-strength": [0.5, 1.0, 2.0, 4.0, 8.0],
    "field-prior": [0.0, 0.01, 0.03, 0.1, 0.3],
    "field-balance": [0.0, 0.3, 0.5, 0.65, 0.8, 0.9, 1.0],
}
PEERS = {"2x": "lanczos", "deinterlace": "bwdif", "deinterlace-2x": "bwdif+lanczos"}


def score(gains):
    worst = min(gains.values())
    return sum(gains.values()) / len(gains) + 2.0 * min(0.0, worst)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("kind", choices=sorted(PEERS))
    ap.add_argument("--build", default=os.path.join(vq.ROOT, "build", "release"))
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--sequences", default=None)
    ap.add_argument("--start", default="")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--only", default="", help="comma-separated flags to sweep (default all of the engine's)")
    ap.add_argument("--names", default="", help="comma-separated sequences to score (default all)")
    args = ap.parse_args()
    names = args.names.split(",") if args.names else vq.vs.NAMES
    grid = {"2x": GRID_2X, "deinterlace": GRID_FIELDS, "deinterlace-2x": dict(GRID_FIELDS, **GRID_2X)}[args.kind]
    if args.only:
        grid = dict((k, grid[k]) for k in args.only.split(","))
    point = dict(vq.PART_2X if args.kind == "2x" else
                 vq.PART_FIELDS if args.kind == "deinterlace" else dict(vq.PART_FIELDS, **vq.PART_2X))
    for item in filter(None, args.start.split(",")):
        key, value = item.split("=")
        point[key] = float(value)
    with tempfile.TemporaryDirectory() as work:
        seqdir = args.sequences or os.path.join(work, "sequences")
        vq.prepare(seqdir)
        runner = vq.Runner(vq.host_path(args.build), seqdir, work, args.workers)
        peer = dict(zip(names, runner.map([(runner.peer, (n, args.kind, PEERS[args.kind])) for n in names])))
        print("peer %s: %s" % (PEERS[args.kind], " ".join("%s %.2f" % kv for kv in peer.items())), flush=True)
        seen = {}

        def evaluate(points):
            todo = [p for p in points if tuple(sorted(p.items())) not in seen]
            jobs = [(runner.engine, (n, args.kind, p)) for p in todo for n in names]
            values = runner.map(jobs)
            for i, p in enumerate(todo):
                gains = dict((n, values[i * len(names) + j] - peer[n]) for j, n in enumerate(names))
                seen[tuple(sorted(p.items()))] = gains
                print("%-80s mean %+.2f worst %+.2f | %s" % (
                    " ".join("%s=%g" % kv for kv in sorted(p.items()) if kv[0] in grid),
                    sum(gains.values()) / len(gains), min(gains.values()),
                    " ".join("%+.2f" % g for g in gains.values())), flush=True)
            return [seen[tuple(sorted(p.items()))] for p in points]

        best = score(evaluate([point])[0])
        for _ in range(args.rounds):
            moved = False
            for key, values in grid.items():
                trials = [dict(point, **{key: v}) for v in values]
                scores = [score(g) for g in evaluate(trials)]
                i = max(range(len(trials)), key=lambda j: scores[j])
                if scores[i] > best + 1e-9:
                    best, point, moved = scores[i], trials[i], True
                    print("-> %s=%g (score %+.3f)" % (key, point[key], best), flush=True)
            if not moved:
                break
        gains = seen[tuple(sorted(point.items()))]
        print("best: %s" % ",".join("%s=%g" % kv for kv in sorted(point.items())))
        print("gains: %s; mean %+.2f" % (" ".join("%s %+.2f" % kv for kv in gains.items()),
                                         sum(gains.values()) / len(gains)))


if __name__ == "__main__":
    main()
