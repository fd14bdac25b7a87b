#!/usr/bin/env python3
"""Runs the hot-path benchmarks of a release build and prints each path beside
the bare library it stands on, with the ratio of the medians.

Usage: scripts/bench-ratios.py [--repetitions N] [--rows panel,codec,call,save,gbk] [--loaded]
--loaded holds the scheme save to its goal with other work (the test suite)
running beside it.
The release build must exist (cmake --build --preset release).
"""
import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "release", "bin")


def run(binary, pattern, repetitions):
    """Medians of a benchmark binary's runs: name -> the median's record."""
    command = [os.path.join(BIN, binary), f"--benchmark_filter={pattern}",
               f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
               "--benchmark_format=json",
               "--benchmark_enable_random_interleaving=true"]
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for record in json.loads(out)["benchmarks"]:
        if record.get("aggregate_name") == "median":
            medians[record["run_name"]] = record
    return medians


def cpu_ms(record):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[record["time_unit"]]
    return record["cpu_time"] * scale


def line(label, ours, bare, unit, goal):
    ratio = ours / bare
    verdict = "met" if ratio <= goal else "MISSED"
    print(f"{label:<44} {ours:10.3f} {unit:<3} vs {bare:10.3f} {unit:<3} {ratio:5.2f}x  (goal {goal}x: {verdict})")


def panel(reps):
    m = run("bench_selectpanel", "BM_SelectPanelAddLookupAnswer|BM_BareTreeViewFill", reps)
    ours, bare = cpu_ms(m["BM_SelectPanelAddLookupAnswer/100000"]), cpu_ms(m["BM_BareTreeViewFill/100000"])
    line("panel, 100k rows (CPU)", ours, bare, "ms", 1.5)
    scaling = ours / cpu_ms(m["BM_SelectPanelAddLookupAnswer/10000"])
    bare_scaling = bare / cpu_ms(m["BM_BareTreeViewFill/10000"])
    print(f"{'  t(100k)/t(10k)':<44} {scaling:10.2f}     (bare view {bare_scaling:.2f}; goal 11)")


def codec(reps):
    m = run("bench_server", "RoundTrip100k", reps)
    line("codec, 100k leaves round trip (CPU)", cpu_ms(m["BM_WireRoundTrip100k"]),
         cpu_ms(m["BM_MsgpackRoundTrip100k"]), "ms", 1.2)


def call_and_save(reps, rows, loaded):
    m = run("bench_server", "BM_CallRoundTrip|BM_RawEchoRoundTrip|BM_SchemeSaveOverSocket|BM_SqliteDirectUpsert", reps)
    echo = m["BM_RawEchoRoundTrip"]["p50_us"]
    if "call" in rows:
        call = m["BM_CallRoundTrip"]
        line("small call round trip, p50", call["p50_us"], echo, "us", 1.6)
        print(f"{'  p99 / p50':<44} {call['p99_us'] / call['p50_us']:10.2f}     (goal 3)")
    if "save" in rows:
        bare = m["BM_SqliteDirectUpsert"]["p50_us"] + echo
        line("scheme save over the socket, p50", m["BM_SchemeSaveOverSocket"]["p50_us"], bare, "us",
             1.4 if loaded else 1.2)


def gbk(reps):
    m = run("bench_codepage", "BM_VarToCodePage|BM_RawIconvToGbk", reps)
    line("100k texts to GBK (CPU)", cpu_ms(m["BM_VarToCodePage/100000"]), cpu_ms(m["BM_RawIconvToGbk/100000"]),
         "ms", 1.25)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--rows", default="panel,codec,call,save,gbk")
    parser.add_argument("--loaded", action="store_true", help="other work runs beside the benchmarks")
    args = parser.parse_args()
    rows = set(args.rows.split(","))
    if "panel" in rows:
        panel(args.repetitions)
    if "codec" in rows:
        codec(args.repetitions)
    if rows & {"call", "save"}:
        call_and_save(args.repetitions, rows, args.loaded)
    if "gbk" in rows:
        gbk(args.repetitions)
    return 0


if __name__ == "__main__":
    sys.exit(main())
