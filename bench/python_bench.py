"""Benchmarks of the Python package, printed for bench/README.md (no assertion on time).

1. kelvo.analyse on the benchmark beam (10 spans, 50 loads, 12 intervals, one set of partial
   factors) against the C++ model's results of the same beam (its envelopes and the extremes of
   every span, the work of kelvo_analyse), measured in the same run by kelvo_model_bench; the
   target is a ratio within 1.5.
2. Eight different beams (the benchmark beam with its loads scaled by 1 to 8) analysed by eight
   Python threads at once against one thread analysing the eight in turn (the library keeps no process-wide state and ctypes releases the
   interpreter lock during each call).

    python3 bench/python_bench.py [BUILD_FOLDER]    (default build/release)
"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build",
                                                                           "release"))
os.environ.setdefault("KELVO_LIBRARY", os.path.join(BUILD, "libkelvo.so"))
sys.path.insert(0, os.path.join(ROOT, "python"))

import kelvo  # noqa: E402


def best_time(function, repeat=7, seconds=0.3):
    """The fastest mean time of one call over `repeat` rounds of about `seconds` each."""
    function()
    start = time.perf_counter()
    function()
    once = max(time.perf_counter() - start, 1e-7)
    number = max(1, int(seconds / once))
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            function()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def cpp_model_time(bench):
    done = subprocess.run([bench, "--benchmark_filter=cpp_model_results|c_interface_envelopes",
                           "--benchmark_repetitions=7", "--benchmark_min_time=0.3",
                           "--benchmark_format=json"], capture_output=True, text=True, check=True)
    runs = [b for b in json.loads(done.stdout)["benchmarks"] if b.get("run_type") == "iteration"]

    def fastest(name):
        return min(b["real_time"] for b in runs if b["name"] == name) * 1e-9

    return fastest("cpp_model_results"), fastest("c_interface_envelopes")


def main():
    bench = os.path.join(BUILD, "bench", "kelvo_model_bench")
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "benchmark_beam.json")
        subprocess.run([bench, "--write-beam", path], check=True)
        beam = kelvo.read_beam(path)
        path_copy = os.path.join(scratch, "copy.json")
        kelvo.write_beam(beam, path_copy)
        beams_text = open(path_copy).read()
    python = best_time(lambda: kelvo.analyse(beam))
    cpp, c_interface = cpp_model_time(bench)
    print(f"benchmark beam: kelvo.analyse {python * 1e6:.0f} us, C interface {c_interface * 1e6:.0f}"
          f" us, C++ model {cpp * 1e6:.0f} us: Python / C++ = {python / cpp:.2f} (target 1.5)")

    # Eight different beams: the benchmark beam with its loads scaled by 1 to 8.
    beams = []
    for k in range(1, 9):
        scaled = kelvo.parse_beam(beams_text)
        for load in scaled.loads:
            for name in ("value", "start", "end"):
                if hasattr(load, name):
                    setattr(load, name, getattr(load, name) * k)
        beams.append(scaled)
    rounds = 20

    def sequential():
        for _ in range(rounds):
            for b in beams:
                kelvo.analyse(b)

    def threaded():
        threads = [threading.Thread(target=lambda b=b: [kelvo.analyse(b) for _ in range(rounds)])
                   for b in beams]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    one = best_time(sequential, repeat=3, seconds=0.5)
    eight = best_time(threaded, repeat=3, seconds=0.5)
    print(f"eight beams x {rounds}: one thread {one * 1e3:.1f} ms, eight threads "
          f"{eight * 1e3:.1f} ms: {one / eight:.2f} x faster on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
