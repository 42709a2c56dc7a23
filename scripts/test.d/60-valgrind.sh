#!/usr/bin/env bash
# stage: the entry points' test programs and the fuzz replays under valgrind memcheck
#
# The release build's tests of every entry point that takes outside input under valgrind's
# memcheck: the test programs that ctest runs in build/release${KELVO_BUILD_SUFFIX} (built here
# when the release stage has not run) for the C functions, the C interface, the beam-file reader,
# the C hosts of tests/abi and the replays of every fuzz target, with full leak checking. Any
# memory error or leak, or a test that fails under valgrind, fails the stage. A GoogleTest
# program runs once with all its tests rather than once per test. Tests that run no program of
# ours (CMake scripts, compiler checks, Python, shell) are not memchecked; the numerical test
# programs and the few tests excluded by name are listed below with the reason.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages valgrind python3
release_build

build="build/release${KELVO_BUILD_SUFFIX:-}"

# Excluded GoogleTest names (gtest filter patterns), each with its reason:
# - Allocation.*: replaces malloc and operator new to count heap requests; valgrind replaces
#   the same functions, so the counts are not the library's.
# - EveryKind/RandomBeams.*, Spans/AgainstStiffnessSolver.*,
#   BeamSolver.ValuesAlongSpansAreConsistent and the traffic tests that take the solver as their
#   provider of unit-force responses: compare with the
#   independent solver of the tests, which computes in long double; valgrind runs x87 long double
#   arithmetic at double precision only, so the reference loses the digits those tolerances
#   assume (they pass natively and in the sanitizer build).
# - Examples/EveryBeam.CInterfaceAndCommandGiveTheLibrarysBytes: compares the reports made in the
#   memchecked process with those of the kelvo command run natively, to the byte; the fits of the
#   span extremes solve their nodes' equations once in long double, which valgrind runs at double
#   precision, so the last digits of some values differ between the two processes.
# - All/Drawings.*: draw every bundled beam, each with its influence lines, through cairo (about
#   ten seconds natively, minutes under memcheck, nearly all of it in cairo); the drawing code is
#   memchecked here through the replay of its fuzz target's seeds, the examples among them, and
#   these tests run in the sanitizer build.
# Programs not memchecked, each with its reason: the model's numerical tests (the engine, the
# extremes, the traffic, the reports and the command's own tests) run every one of their cases
# in the sanitizer build, and under memcheck they took most of this stage's time; memcheck is
# kept for every entry point that takes outside input: the C functions, the C interface and its
# builder, the beam-file reader, the C hosts and the replay of every fuzz target's seeds (the
# model's, the reports' and the drawings' among them).
numerical="model_test extremes_test engine_test traffic_test reports_test programs_test"
numerical+=" beam_solver_test"
# allocation_test replaces malloc and operator new to count heap requests; valgrind replaces the
# same functions, and the test's own code (at -O1) frees through its replacement what valgrind's
# operator new allocated before main. Its counts run natively and in the sanitizer build.
numerical+=" allocation_test"
# The death test of MATINV's allocation failure forks; it runs here too, since memcheck follows
# the child silently and the test passes.
excluded="Allocation.*:EveryKind/RandomBeams.*:Spans/AgainstStiffnessSolver.*"
excluded+=":BeamSolver.ValuesAlongSpansAreConsistent"
excluded+=":InfluenceLines.CubicPiecesEqualTheSolverAtEveryPosition"
excluded+=":InfluenceLines.DeflectionsAreReciprocal"
excluded+=":TrafficEnvelopes.SingleForceOnASimpleSpanGivesTheClosedForms"
excluded+=":InfluenceListing.LimitsEqualTheStiffnessSolversOnRandomBeams"
excluded+=":Examples/EveryBeam.CInterfaceAndCommandGiveTheLibrarysBytes/*"
excluded+=":All/Drawings.*"

ctest --test-dir "$build" --show-only=json-v1 >"$build/memcheck-tests.json"
mkdir -p "$build/memcheck"
python3 - "$build" "$excluded" "$(jobs_count)" "$numerical" <<'PY'
import concurrent.futures
import json
import os
import subprocess
import sys

build, excluded, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
numerical = set(sys.argv[4].split())
root = os.path.abspath(".")
with open(os.path.join(build, "memcheck-tests.json")) as f:
    tests = json.load(f)["tests"]

valgrind = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect,possible",
            "--errors-for-leak-kinds=definite,indirect,possible", "--track-fds=no",
            "--child-silent-after-fork=yes", "--num-callers=30",
            "--suppressions=" + os.path.join(root, "tests/programs/valgrind.supp")]


def is_ours(program):
    """An ELF file inside the source tree (so inside a build directory of it)."""
    path = os.path.abspath(program)
    if not path.startswith(root + os.sep) or not os.path.isfile(path):
        return False
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


runs = {}  # name -> (command, working directory, environment)
skipped = []
for test in tests:
    command = test.get("command") or []
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if not command or not is_ours(command[0]) or props.get("WILL_FAIL") or props.get("DISABLED"):
        skipped.append(test["name"])
        continue
    env = dict(os.environ)
    for item in props.get("ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    cwd = props.get("WORKING_DIRECTORY", os.path.dirname(command[0]))
    if os.path.basename(command[0]) in numerical:
        skipped.append(test["name"])
        continue
    if any(arg.startswith("--gtest_filter=") for arg in command[1:]):
        # One run of the whole GoogleTest program.
        name = os.path.basename(command[0])
        runs[name] = ([command[0], "--gtest_filter=-" + excluded], cwd, env)
    else:
        runs[test["name"]] = (command, cwd, env)


def memcheck(name):
    command, cwd, env = runs[name]
    log = os.path.join(os.path.abspath(build), "memcheck", name.replace("/", "_") + ".log")
    result = subprocess.run(valgrind + ["--log-file=" + log] + command, cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1800)
    return name, result.returncode, log, result.stdout.decode(errors="replace")


failures = []
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for name, code, log, output in pool.map(memcheck, sorted(runs)):
        if code == 0:
            print(f"memcheck ok: {name}")
            continue
        failures.append(name)
        reason = "memory errors or leaks" if code == 99 else f"exit status {code}"
        print(f"memcheck FAILED: {name} ({reason}); valgrind log {log}")
        with open(log, errors="replace") as f:
            lines = [l for l in f if "==" in l]
        sys.stdout.write("".join(lines[:60]))
        if code != 99:
            sys.stdout.write(output[-3000:])

print(f"memcheck: {len(runs)} programs, {len(failures)} failed; "
      f"not memchecked: {len(skipped)} tests (no program of ours, or the numerical tests "
      f"of {', '.join(sorted(numerical))})")
sys.exit(1 if failures else 0)
PY
