#!/usr/bin/python3
"""Runs bench/physical_bench and its SciPy peer (bench/physical_peer.py) in one
go and prints their times side by side, with the peer's time over ours.

  bench/physical_compare.py [--build build/release] [--repetitions 3] [--peer-json FILE]

The peer takes long at 1024 x 2048 cells (SciPy's direct solver about two
minutes, its conjugate gradients several more); --peer-json reads reports the
peer wrote earlier (bench/physical_peer.py --rows N > FILE) instead of running it.

Both solve the same discrete equations on the default design (the resistances
at H = 0.5 are printed beside each other to show it). Take the figures on a
quiet machine: the script prints the load average before and after.
Run with Debian's python3 (python3-numpy, python3-scipy).
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def velmorin(build, repetitions):
    program = pathlib.Path(build) / "bench" / "physical_bench"
    out = subprocess.run(
        [str(program), "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        # The median of the repetitions, or the single run.
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b["run_name"]
        runs[name] = b
    return runs


def peer(saved):
    if saved:
        report = {}
        for path in saved:
            report.update(json.loads(pathlib.Path(path).read_text()))
        return report
    out = subprocess.run([sys.executable, str(HERE / "physical_peer.py")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def ms(benchmark):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[benchmark["time_unit"]]
    return benchmark["real_time"] * unit


def find(runs, prefix):
    for name, b in runs.items():
        if name.startswith(prefix):
            return b
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(HERE.parent / "build" / "release"))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--peer-json", action="append",
                        help="a report of physical_peer.py to use instead of running it "
                             "(may be given once per size)")
    args = parser.parse_args()

    print(f"load average before: {load()}")
    ours = velmorin(args.build, args.repetitions)
    theirs = peer(args.peer_json)
    print(f"load average after:  {load()}")
    print(f"SciPy {theirs['scipy']}, NumPy {theirs['numpy']}\n")

    rows = [
        ("angle basis (2 solves)", 256, "BM_PhysicalAngleBasis/rows:256", "angles"),
        ("angle basis (2 solves)", 1024, "BM_PhysicalAngleBasis/rows:1024", "angles"),
        ("bounds curve, 101 points", 256, "BM_PhysicalBoundsCurve/rows:256", "bounds_curve"),
        ("bounds curve, 101 points", 1024, "BM_PhysicalBoundsCurve/rows:1024", "bounds_curve"),
        ("current flow, 1 point", 256, "BM_PhysicalCurrentPoint/rows:256", "current_point"),
        ("current flow, 101 points", 256, "BM_PhysicalCurrentCurve/rows:256", "current_curve"),
    ]
    header = f"{'stage':<26} {'cells':>11} {'Velmorin':>11} {'spsolve':>11} {'ratio':>7} " \
             f"{'cg':>11} {'ratio':>7}"
    print(header)
    print("-" * len(header))
    for label, size, ours_name, stage in rows:
        b = find(ours, ours_name)
        key = f"{size}x{2 * size}"
        peer_runs = theirs.get(key, {})
        cells = [f"{label:<26}", f"{key:>11}"]
        cells.append(f"{ms(b):>9.1f}ms" if b else f"{'-':>11}")
        for solver in ("spsolve", "cg"):
            seconds, mark = peer_runs.get(f"{stage}_{solver}_s"), " "
            if seconds is None:
                seconds, mark = peer_runs.get(f"{stage}_{solver}_s_estimated"), "*"
            if seconds is None:
                seconds, mark = peer_runs.get(f"{stage}_{solver}_s_at_least"), ">"
            if seconds is None or b is None:
                cells += [f"{'-':>11}", f"{'-':>7}"]
                continue
            cells += [f"{seconds * 1e3:>9.0f}ms{mark}", f"{seconds * 1e3 / ms(b):>6.0f}x"]
        print(" ".join(cells))
    print("* estimated: 101 times one point   > at least: given up after --cg-seconds")

    print("\nresistance at H = 0.5 (Ohm)")
    for label, name, stage in (("bounds", "BM_PhysicalBoundsCurve/rows:256", "bounds"),
                               ("current flow", "BM_PhysicalCurrentPoint/rows:256", "current")):
        b = find(ours, name)
        r = theirs.get("256x512", {})
        peer_values = [f"{r[k]:.12g}" for k in sorted(r) if k.startswith(f"{stage}_resistance")]
        value = b.get("resistance_at_half_ohm") if b else None
        print(f"  {label:<13} Velmorin {value:.12g}   SciPy {' / '.join(peer_values)}")

    print("\npeak memory at 1024 x 2048 cells (a child running one curve)")
    for label, name in (("bounds, 101 points", "BM_PhysicalPeakMemory/rows:1024/current:0"),
                        ("current flow, 3 points", "BM_PhysicalPeakMemory/rows:1024/current:1")):
        b = find(ours, name)
        if b:
            print(f"  {label:<23} {b['peak_MiB']:7.0f} MiB (estimate {b['estimate_MiB']:.0f} MiB)")


if __name__ == "__main__":
    main()
