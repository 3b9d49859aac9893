#!/usr/bin/env python3
"""Summarises a kalto_bench JSON run: ns per frame and real-time factor of the chain and its
baselines at each block size, and the speed-ups against the baselines measured in the same run.

    build/bench/kalto_bench --benchmark_repetitions=5 --benchmark_out=run.json --benchmark_out_format=json
    bench/ratios.py run.json

With repetitions the medians are used, otherwise the single runs."""

import json
import re
import sys


def figures(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    chosen = medians if medians else [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    result = {}
    for r in chosen:
        if r.get("error_occurred"):
            continue
        name = re.sub(r"_median$", "", r.get("run_name", r["name"]))
        result[name] = (r["frame_time"] * 1e9, r["realtime_factor"])
    return result


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    f = figures(sys.argv[1])

    print("block  chain ns/frame (x real time)  scalar ns/frame  framework FIR ns/frame  vs scalar  vs framework FIR")
    for n in (32, 64, 512, 2048):
        chain, scalar, framework = (f.get(f"{b}/{n}") for b in ("Chain", "ScalarBaseline", "FrameworkFirBaseline"))
        if not (chain and scalar and framework):
            continue
        print(f"{n:5d}  {chain[0]:14.2f} ({chain[1]:7.0f})  {scalar[0]:15.2f}  {framework[0]:22.2f}"
              f"  {scalar[0] / chain[0]:8.2f}x  {framework[0] / chain[0]:14.2f}x")

    fading, scalar_fading = f.get("ChainWhileFading/512"), f.get("ScalarBaselineWhileFading/512")
    if fading and scalar_fading:
        print(f"\nwhile fading, 512: chain {fading[0]:.2f} ns/frame, scalar {scalar_fading[0]:.2f} ns/frame,"
              f" {scalar_fading[0] / fading[0]:.2f}x")

    level_names = ["baseline", "AVX2", "AVX-512"]
    levels = {k: v for k, v in f.items() if k.startswith("ChainAtLevel/")}
    if levels:
        print("\nchain at 512 by kernel level: " + ", ".join(
            f"{level_names[int(k.split('/')[2])]} {v[0]:.2f} ns/frame" for k, v in sorted(levels.items())))

    filters = {k: v for k, v in f.items() if k.startswith("CorrectionFiltersOnly")}
    if filters:
        print("four correction filters alone at 512: " + ", ".join(
            f"{re.search(r'<(.*)>', k).group(1)} {v[0]:.2f} ns/frame" for k, v in sorted(filters.items())))

    statistics, chain = f.get("CapsuleStatistics/512"), f.get("Chain/512")
    if statistics and chain:
        print(f"capsule statistics at 512: {statistics[0]:.2f} ns/frame, {100 * statistics[0] / chain[0]:.1f}%"
              " of the chain's time")


if __name__ == "__main__":
    main()
