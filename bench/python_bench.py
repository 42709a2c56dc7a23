"""Benchmarks of the Python package, printed for bench/README.md (no assertion on time).

1. kelvo.analyse on the benchmark beam (10 spans, 50 loads, 12 intervals, one set of partial
   factors) against the C++ model's results of the same beam (its envelopes and the extremes of
   every span, the work of kelvo_analyse), measured in the same run by kelvo_model_bench; the
   target is a ratio within 1.3. The parts of kelvo.analyse are timed on their own too: the
   beam's fields gathered in Python, the library's builder given them in one call, the one call
   that checks, analyses and writes every table (the only one that releases the interpreter
   lock), and the Result made from the tables; and for comparison the route of the text: the
   beam's text written in Python and the library's reader.
2. Eight different beams (the benchmark beam with its loads scaled by 1 to 8) analysed by eight
   Python threads at once against one thread analysing the eight in turn, in the same run, the
   two interleaved round after round (the library keeps no process-wide state and ctypes
   releases the interpreter lock while the library checks the beam and analyses it); the target
   is at least 4 times faster. Then the same with kelvo.analyse's library calls alone, the
   beams' fields gathered beforehand (what the Python gathering costs the threads), and with the
   library's two calls of the text's route alone (the text read, the analysis), which is as far
   as threads can go on the machine.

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
from kelvo import _fields, _model, analysis, io  # noqa: E402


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
    # Python and C++ by turns, the fastest of each: on a shared machine a neighbour's build slows
    # whichever runs beside it.
    python = cpp = c_interface = float("inf")
    for _ in range(2):
        python = min(python, best_time(lambda: kelvo.analyse(beam)))
        cpp, c_interface = (min(a, b) for a, b in zip((cpp, c_interface), cpp_model_time(bench)))
    print(f"benchmark beam: kelvo.analyse {python * 1e6:.0f} us, C interface {c_interface * 1e6:.0f}"
          f" us, C++ model results {cpp * 1e6:.0f} us: Python / C++ = {python / cpp:.2f} "
          f"(target 1.3)")
    text = io.beam_to_json(beam, indent=None)
    fields = _fields.beam_fields(beam)
    counts = (fields.spans, fields.sections, len(fields.factor_names), bool(fields.models))
    values = _model.Handle.built(fields, finish=False).analyse_tables(*counts)

    def result():
        analysis.Result._from_tables(None, analysis._Tables(values, fields.spans,
                                                             fields.sections,
                                                             fields.factor_names, counts[3]))

    parts = [("beam fields (Python)", lambda: _fields.beam_fields(beam)),
             ("builder calls (library, holding the lock)",
              lambda: _model.Handle.built(fields, finish=False)),
             ("builder, checks, analysis and tables (library, the lock released once)",
              lambda: _model.Handle.built(fields, finish=False).analyse_tables(*counts)),
             ("Result of the tables (Python)", result),
             ("beam text (Python)", lambda: io.beam_to_json(beam, indent=None)),
             ("reader (library, from the text)", lambda: _model.Handle(text))]
    print("  parts: " + ", ".join(f"{name} {best_time(call) * 1e6:.0f} us" for name, call in parts))

    # A plain beam: 10 spans of 6 m, a permanent and a variable uniform load on every span.
    plain = kelvo.Beam(spans=[kelvo.Span(6.0, 3.0e7, 0.004)] * 10,
                       loads=[kelvo.Uniform("all", 12.0),
                              kelvo.Uniform("all", 8.0, category="variable")])
    plain_handle = _model.Handle(io.beam_to_json(plain, indent=None))
    python = best_time(lambda: kelvo.analyse(plain))
    library = best_time(plain_handle.analyse)
    print(f"10 spans, two uniform loads: kelvo.analyse {python * 1e6:.0f} us, the analysis alone "
          f"(kelvo_analyse: Model and results) {library * 1e6:.0f} us: {python / library:.2f}")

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

    texts = [io.beam_to_json(b, indent=None) for b in beams]
    beams_fields = [_fields.beam_fields(b) for b in beams]

    def analyse(b):
        kelvo.analyse(b)

    def library_alone(text):
        # Only the two calls that release the lock: what the library itself gives threads.
        _model.Handle(text).analyse()

    def without_fields(f):
        # kelvo.analyse's library calls with the beam's fields gathered beforehand.
        _model.Handle.built(f, finish=False).analyse_tables(
            f.spans, f.sections, len(f.factor_names), bool(f.models))

    def sequential(work, items):
        for _ in range(rounds):
            for item in items:
                work(item)

    def threaded(work, items):
        threads = [threading.Thread(target=lambda item=item: [work(item) for _ in range(rounds)])
                   for item in items]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    for label, work, items, target in (
            ("kelvo.analyse", analyse, beams, " (target 4)"),
            ("its library calls, the fields gathered beforehand", without_fields, beams_fields, ""),
            ("the library alone (text read, analysed)", library_alone, texts, "")):
        # Interleaved, so that both see the same neighbours on a shared machine; the fastest of
        # each.
        one = eight = float("inf")
        for _ in range(5):
            one = min(one, best_time(lambda: sequential(work, items), repeat=1, seconds=0.3))
            eight = min(eight, best_time(lambda: threaded(work, items), repeat=1, seconds=0.3))
        print(f"eight beams x {rounds}, {label}: one thread {one * 1e3:.1f} ms, eight threads "
              f"{eight * 1e3:.1f} ms: {one / eight:.2f} x faster on {os.cpu_count()} cores"
              f"{target}")


if __name__ == "__main__":
    main()
