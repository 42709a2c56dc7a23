"""The package against the kelvo command: the same envelopes and extremes to the last bit on every
example, on seeded random beams and on a beam beyond the C functions' limits (the same library
calls), and the same message for every broken file."""

import json
import os
import random
import re
import subprocess

import numpy as np
import pytest

import kelvo
from conftest import example_paths
from test_validation import CASES


def command_report(command, path):
    done = subprocess.run([command, "analyse", path, "--format", "json"], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def same_bits(a, b) -> bool:
    return np.float64(a).tobytes() == np.float64(b).tobytes()


def bound_pairs(envelope, index, theirs):
    """(name, ours, theirs) for every value of one bound object of the report."""
    pairs = [(b, getattr(envelope, b)[index], theirs[b]) for b in ("permanent", "lower", "upper")]
    for name, factored in theirs.get("factored", {}).items():
        pairs.append((f"{name}.lower", envelope.factored[name].lower[index], factored["lower"]))
        pairs.append((f"{name}.upper", envelope.factored[name].upper[index], factored["upper"]))
    return pairs


def random_beam(rng: random.Random) -> dict:
    """A beam file of 1 to 10 spans with every load kind, elastic supports, end springs,
    groups, plastic hinges and partial factors, drawn from rng."""
    n = rng.randint(1, 10)
    spans = [{"length": rng.uniform(1.0, 15.0), "E": rng.uniform(1e7, 4e7),
              "I": rng.uniform(1e-4, 1e-2)} for _ in range(n)]
    loads = []
    for _ in range(rng.randint(0, 20)):
        s = rng.randint(1, n)
        length = spans[s - 1]["length"]
        kind = rng.choice(["uniform", "uniform-all", "point", "couple", "linear", "settlement"])
        if kind == "uniform-all":
            load = {"kind": "uniform", "span": "all", "value": rng.uniform(-5, 30)}
        elif kind == "uniform":
            load = {"kind": "uniform", "span": s, "value": rng.uniform(-5, 30)}
        elif kind in ("point", "couple"):
            load = {"kind": kind, "span": s, "value": rng.uniform(-50, 100),
                    "position": rng.uniform(0, length)}
        elif kind == "linear":
            start = rng.uniform(0, length)
            load = {"kind": "linear", "span": s, "start": rng.uniform(0, 20),
                    "end": rng.uniform(0, 20), "position": start,
                    "length": rng.uniform(0, length - start)}
        else:
            load = {"kind": "settlement", "support": rng.randint(0, n),
                    "value": rng.uniform(-0.01, 0.01)}
        load["category"] = rng.choice(["permanent", "variable"])
        loads.append(load)
    for g, load in enumerate(loads):
        if load["category"] == "variable" and rng.random() < 0.3:
            load["group"] = f"g{g % 3}"
    # A group takes one category: the first load of each group decides it.
    first = {}
    for load in loads:
        if "group" in load:
            load["category"] = first.setdefault(load["group"], load["category"])
    beam = {"spans": spans, "loads": loads, "sections": rng.randint(1, 12),
            "ends": {"left": rng.choice(["fixed", "pinned", {"flexibility": 1e-5}]),
                     "right": rng.choice(["fixed", "pinned", {"flexibility": 1e-5}])},
            "factors": {"uls": {"permanentUnfavourable": 1.35, "permanentFavourable": 1.0,
                                "variable": 1.5}}}
    if rng.random() < 0.5:
        beam["supports"] = [{"flexibility": rng.choice([0.0, 1e-6, 1e-5])}
                            for _ in range(n + 1)]
    mode = rng.choice(["none", "redistribution", "capacity"])
    if mode == "redistribution":
        beam["hinges"] = {"mode": mode,
                          "coefficients": [rng.uniform(0.7, 1.0) for _ in range(n + 1)]}
    elif mode == "capacity":
        beam["hinges"] = {"mode": mode,
                          "coefficients": [-rng.uniform(10, 200) for _ in range(n + 1)]}
    return beam


def random_beam_files(directory, count=12, seed=20240):
    rng = random.Random(seed)
    paths = []
    for k in range(count):
        path = directory / f"random_{k}.json"
        path.write_text(json.dumps(random_beam(rng)))
        paths.append(str(path))
    return paths


@pytest.mark.parametrize("path", example_paths() + ["random"], ids=os.path.basename)
def test_envelopes_equal_the_command_bit_for_bit(kelvo_command, path, tmp_path):
    paths = random_beam_files(tmp_path) if path == "random" else [path]
    for one in paths:
        compare_with_command(kelvo_command, one)


def compare_with_command(kelvo_command, path):
    report = command_report(kelvo_command, path)
    result = kelvo.analyse(kelvo.read_beam(path))
    differences = []

    def compare(where, ours, theirs):
        if not same_bits(ours, theirs):
            differences.append(f"{where}: {ours!r} != {theirs!r}")

    assert len(report["supports"]) == result.beam.span_count + 1
    for i, support in enumerate(report["supports"]):
        compare(f"supports[{i}].position", result.supports.position[i], support["position"])
        for quantity in ("reaction", "moment", "settlement"):
            for name, ours, theirs in bound_pairs(getattr(result.supports, quantity), i,
                                                  support[quantity]):
                compare(f"supports[{i}].{quantity}.{name}", ours, theirs)
    assert len(report["spans"]) == len(result.spans)
    for span, theirs in zip(result.spans, report["spans"]):
        assert theirs["span"] == span.span and len(theirs["sections"]) == len(span.x)
        for i, section in enumerate(theirs["sections"]):
            where = f"spans[{span.span - 1}].sections[{i}]"
            compare(where + ".x", span.x[i], section["x"])
            for key, envelope, index in (("momentLeft", span.moment, (i, 0)),
                                         ("momentRight", span.moment, (i, 1)),
                                         ("shearLeft", span.shear, (i, 0)),
                                         ("shearRight", span.shear, (i, 1)),
                                         ("deflection", span.deflection, (i,))):
                for name, ours, value in bound_pairs(envelope, index, section[key]):
                    compare(f"{where}.{key}.{name}", ours, value)
        # The extremes over the whole span: the lowest lower bound and the highest upper bound.
        for quantity in ("moment", "shear", "deflection"):
            ours = getattr(span.extremes, quantity)
            report_extremes = theirs["extremes"][quantity]
            where = f"spans[{span.span - 1}].extremes.{quantity}"
            compare(where + ".lower.value", ours.lower.minimum, report_extremes["lower"]["value"])
            compare(where + ".lower.x", ours.lower.minimum_x, report_extremes["lower"]["x"])
            compare(where + ".upper.value", ours.upper.maximum, report_extremes["upper"]["value"])
            compare(where + ".upper.x", ours.upper.maximum_x, report_extremes["upper"]["x"])
    assert not differences, path + "\n" + "\n".join(differences[:20])


def test_a_beam_beyond_the_c_functions_limits_equals_the_command(kelvo_command, tmp_path):
    # 25 spans, 80 loads and 50 intervals per span, every load kind, groups and two sets of
    # partial factors: the command and the package give the same numbers, extremes included.
    rng = random.Random(2025)
    beam = random_beam(rng)
    n = 25
    beam["spans"] = [{"length": rng.uniform(2.0, 12.0), "E": 3e7, "I": rng.uniform(1e-3, 1e-2)}
                     for _ in range(n)]
    beam.pop("supports", None)
    beam.pop("hinges", None)
    loads = []
    while len(loads) < 80:
        candidate = random_beam(rng)
        for load in candidate["loads"]:
            key = "support" if load["kind"] == "settlement" else "span"
            if load.get(key) != "all":
                load[key] = rng.randint(0 if key == "support" else 1, n)
                if load["kind"] in ("point", "couple", "linear"):
                    load["position"] = 0.0  # inside any span, whatever its length
                    load.pop("length", None)
                    if load["kind"] == "linear":
                        load["length"] = 1.0
            loads.append(load)
    beam["loads"] = loads[:80]
    beam["sections"] = 50
    beam["factors"]["sls"] = {"permanentUnfavourable": 1.0, "permanentFavourable": 1.0,
                              "variable": 1.0}
    path = tmp_path / "long.json"
    path.write_text(json.dumps(beam))
    result = kelvo.analyse(kelvo.read_beam(path))
    assert len(result.spans) == 25 and len(result.beam.loads) == 80
    assert all(len(span.x) == 51 for span in result.spans)
    compare_with_command(kelvo_command, str(path))


def test_extremes_lie_between_the_sections():
    # A 50 kN force at 3.6 m on a simply supported 8 m span: the peak 50 * 3.6 * 4.4 / 8 = 99
    # at the force, whatever the sections; the sections of 1 interval see only the ends.
    for sections in (1, 12):
        beam = kelvo.Beam(spans=[kelvo.Span(8.0, 3e7, 0.004)],
                          loads=[kelvo.Point(1, 50.0, position=3.6)], sections=sections)
        span = kelvo.analyse(beam).spans[0]
        moment = span.extremes.moment
        assert moment.upper.maximum == pytest.approx(99.0, rel=1e-12)
        assert moment.upper.maximum_x == pytest.approx(3.6, rel=1e-12)
        assert moment.permanent == moment.upper == moment.lower
        assert span.extremes.shear.upper.maximum == pytest.approx(50.0 * 4.4 / 8.0, rel=1e-12)
        assert span.extremes.shear.lower.minimum == pytest.approx(-50.0 * 3.6 / 8.0, rel=1e-12)
    assert span.moment.upper.max() < 99.0 - 1.0


@pytest.mark.parametrize("name, data, message", CASES, ids=[c[0] for c in CASES])
def test_broken_file_gets_the_command_message(kelvo_command, tmp_path, name, data, message):
    path = tmp_path / "beam.json"
    path.write_text(json.dumps(data))
    done = subprocess.run([kelvo_command, "analyse", str(path)], capture_output=True,
                          text=True)
    assert done.returncode == 1
    assert done.stdout == ""
    assert done.stderr == f"kelvo: {path}: {message}\n"


def command_error(command, path):
    done = subprocess.run([command, "analyse", str(path)], capture_output=True, text=True)
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr.startswith("kelvo: ") and done.stderr.endswith("\n")
    return done.stderr[len("kelvo: "):-1]


@pytest.mark.parametrize("text", [
    '{"spans": [{"length": 1e400, "E": 1, "I": 1}]}',
    '{"spans": [{"length": 1' + "0" * 400 + ', "E": 1, "I": 1}]}',
], ids=["float overflow", "integer overflow"])
def test_number_overflow_gets_the_command_message(kelvo_command, tmp_path, text):
    path = tmp_path / "huge.json"
    path.write_text(text)
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.read_beam(path)
    assert str(refused.value) == command_error(kelvo_command, path)


@pytest.mark.parametrize("text", [
    '{"spans": [{"length": 6, "E": 1, "I": 1}],\n "loads": [}',
    '{\n  "spans": [\n    {"length": 6 "E": 1}',
    '{"spans": [{"length": 6, "E": 1, "I": 1}]}\n\n  x',
    '{"title": "NaN", "spans": [{"length": -Infinity, "E": 1, "I": 1}]}',
    '{"title": "a\\q"}',
], ids=["bracket", "comma", "trailing text", "infinity", "escape"])
def test_syntax_error_is_placed_like_the_command(kelvo_command, tmp_path, text):
    # The reasons are each parser's own words; the file, line and column agree.
    path = tmp_path / "broken.json"
    path.write_text(text)
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.read_beam(path)
    ours = str(refused.value)
    theirs = command_error(kelvo_command, path)
    assert ours.split(": ", 1)[0] == theirs.split(": ", 1)[0]


@pytest.mark.parametrize("path", example_paths(), ids=os.path.basename)
def test_mutated_files_get_the_command_verdict(kelvo_command, tmp_path, path):
    # One character deleted, inserted or replaced at random places of an example: whatever the
    # command says (a syntax error at a line and column, a broken rule, or nothing), the package
    # says the same place or the same message.
    rng = random.Random(os.path.basename(path))
    text = open(path).read()
    alphabet = '{}[],:"0123456789.eE+- tfnalx\\\n'
    target = tmp_path / "mutated.json"
    for _ in range(40):
        chars = list(text)
        i = rng.randrange(len(chars))
        operation = rng.randrange(3)
        if operation == 0:
            del chars[i]
        elif operation == 1:
            chars.insert(i, rng.choice(alphabet))
        else:
            chars[i] = rng.choice(alphabet)
        mutated = "".join(chars)
        target.write_text(mutated)
        done = subprocess.run([kelvo_command, "analyse", str(target), "--format", "json"],
                              capture_output=True, text=True)
        try:
            kelvo.read_beam(target)
            ours = None
        except kelvo.InputError as error:
            ours = str(error)
        if done.returncode == 0:
            assert ours is None, f"{mutated!r}: {ours}"
            continue
        theirs = done.stderr[len("kelvo: "):-1]
        place = re.match(r"(.*?:\d+:\d+): ", theirs)
        if place:
            assert ours is not None and ours.startswith(place.group(1) + ": "), \
                f"{mutated!r}: {theirs} | {ours}"
        else:
            assert ours == theirs, f"{mutated!r}"


def test_results_beyond_a_double_get_the_command_message(kelvo_command, tmp_path):
    # Each value passes the rules, the results overflow: the model refuses the analysis.
    path = tmp_path / "huge.json"
    path.write_text(json.dumps({"spans": [{"length": 1e150, "E": 1e-150, "I": 1e-150}],
                                "loads": [{"kind": "uniform", "span": 1, "value": 1e300}]}))
    done = subprocess.run([kelvo_command, "analyse", str(path)], capture_output=True, text=True)
    assert done.returncode == 1
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.analyse(kelvo.read_beam(path))
    assert f"kelvo: {path}: {refused.value.item}: {refused.value.rule}\n" == done.stderr
