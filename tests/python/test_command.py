"""The package against the kelvo command: the same envelopes to the last bit on every example
(the same library calls), and the same message for every broken file."""

import json
import os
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


@pytest.mark.parametrize("path", example_paths(), ids=os.path.basename)
def test_envelopes_equal_the_command_bit_for_bit(kelvo_command, path):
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
    assert not differences, "\n".join(differences[:20])


@pytest.mark.parametrize("name, data, message", CASES, ids=[c[0] for c in CASES])
def test_broken_file_gets_the_command_message(kelvo_command, tmp_path, name, data, message):
    path = tmp_path / "beam.json"
    path.write_text(json.dumps(data))
    done = subprocess.run([kelvo_command, "analyse", str(path)], capture_output=True,
                          text=True)
    assert done.returncode == 1
    assert done.stdout == ""
    assert done.stderr == f"kelvo: {path}: {message}\n"
