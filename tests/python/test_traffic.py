"""Traffic from Python: the package reads it from the library, with the command's numbers, and
keeps it through read_beam and write_beam."""

import json
import os
import subprocess

import numpy as np
import pytest

import kelvo

from conftest import EXAMPLES

BRIDGE = os.path.join(EXAMPLES, "traffic", "bridge_deck_traffic.json")


def command_json(path):
    command = os.environ.get("KELVO_COMMAND")
    if not command:
        pytest.skip("KELVO_COMMAND is not set")
    out = subprocess.run([command, "analyse", path, "--format", "json"], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def test_traffic_envelopes_equal_the_command():
    beam = kelvo.read_beam(BRIDGE)
    assert beam.traffic["models"][0]["vehicle"]["axles"] == [35.0, 145.0, 145.0]
    assert beam.factors["ultimate"].traffic == 1.35
    result = kelvo.analyse(beam)
    report = command_json(BRIDGE)
    for s, span in enumerate(report["traffic"]["spans"]):
        for i, section in enumerate(span["sections"]):
            for name in ("moment", "shear", "deflection"):
                for extreme in ("min", "max"):
                    got = getattr(result.traffic[name], extreme)
                    want = section[name][extreme]
                    assert got.value[s, i] == want["value"]
                    assert got.coexisting[s, i] == want["coexisting"]
                    assert got.model[s, i] == want.get("model", -1)
                    if "position" in want:
                        assert got.position[s, i] == want["position"]
                        assert got.direction[s, i] == want["direction"]
    reaction = result.traffic["reaction"].max.value
    assert list(reaction) == [s["reaction"]["max"]["value"] for s in report["traffic"]["supports"]]
    # The bounds hold the traffic's part.
    middle = result.spans[1].moment
    still = kelvo.analyse(_without_traffic(beam)).spans[1].moment
    assert np.allclose(middle.upper[:, 1] - middle.positive_traffic[:, 1], still.upper[:, 1],
                       rtol=1e-12, atol=1e-9 * np.abs(still.upper).max())


def _without_traffic(beam):
    other = beam.copy()
    other.traffic = None
    return other


def test_influence_lines_and_the_round_trip(tmp_path):
    beam = kelvo.read_beam(BRIDGE)
    positions = np.linspace(0.0, 100.0, 11)
    # Equilibrium: the reactions under a unit force sum to 1 wherever it stands.
    reactions = sum(kelvo.influence_line(beam, "reaction", j, positions) for j in range(4))
    assert np.allclose(reactions, 1.0, rtol=0, atol=1e-12)
    beyond = kelvo.influence_line(beam, "reaction", 1, [-1.0, 101.0])
    assert list(beyond) == [0.0, 0.0]
    shear = kelvo.influence_line(beam, "shear-right", 2, positions, x=10.0)
    assert shear.shape == positions.shape
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.influence_line(beam, "deflection", 4, positions, x=1.0)
    assert refused.value.item == "location"
    path = tmp_path / "bridge.json"
    kelvo.write_beam(beam, path)
    again = kelvo.read_beam(path)
    assert again.traffic == beam.traffic
    assert again.factors["ultimate"].traffic == 1.35
    assert again.factors["serviceability"].traffic is None


def test_a_beam_without_traffic_has_none():
    beam = kelvo.Beam(spans=[kelvo.Span(6.0, E=3.0e7, I=0.004)],
                      loads=[kelvo.Uniform(1, 10.0)])
    result = kelvo.analyse(beam)
    assert result.traffic is None
    assert not result.spans[0].moment.positive_traffic.any()
