"""Actions and combinations from Python: the beam's actions, each load's and the traffic's, its
combinations and envelopes go to the library's builder (combinations as their beam-file JSON),
and the factored bounds and leading actions come back equal to the library's own from the text of
the same beam; the closed form of a beam where the smaller action leads; refusals naming the
field."""

import json

import numpy as np
import pytest

import kelvo
from kelvo import _model


def two_spans(**changes):
    """Two spans of 4 with EI = 1: self-weight 3 on both, an imposed force 8 at the middle of
    span 1 (psi0 0.7), snow 2 on span 2 (psi0 0.5), one combination with a leading rule. Over
    the middle support the self-weight gives -qL^2/8 = -6, the force -3PL/32 = -3 and the snow
    alone -wL^2/16 = -2: with 1.35, 1.5 leading and 1.5 psi0 accompanying, imposed leading gives
    -4.5 - 1.5 = -6 and snow leading -3 - 3.15 = -6.15, so snow leads."""
    fields = dict(
        spans=[kelvo.Span(4.0, 1.0, 1.0)] * 2,
        actions=[kelvo.Action("self-weight", "permanent"),
                 kelvo.Action("imposed", "variable", psi0=0.7),
                 kelvo.Action("snow", "variable", psi0=0.5)],
        loads=[kelvo.Uniform("all", 3.0, action="self-weight"),
               kelvo.Point(1, 8.0, 2.0, category="variable", action="imposed"),
               kelvo.Uniform(2, 2.0, category="variable", action="snow")],
        sections=4,
        combinations=[kelvo.Combination("6.10", permanent={"unfavourable": 1.35,
                                                           "favourable": 1.0},
                                        leading={"factor": 1.5},
                                        accompanying={"factor": 1.5, "psi": "psi0"})],
    )
    fields.update(changes)
    return kelvo.Beam(**fields)


def deck():
    """Five actions (the traffic's own among them), a set of partial factors, a combination of
    fixed factors, two with a leading rule (one with a permanent action's own factors) and an
    envelope of those two."""
    return kelvo.Beam(
        spans=[kelvo.Span(6.0, 3e7, 4e-3), kelvo.Span(8.0, 3e7, 4e-3)],
        actions=[kelvo.Action("self-weight", "permanent"), kelvo.Action("finishes", "permanent"),
                 kelvo.Action("imposed", "variable", 0.7, 0.5, 0.3),
                 kelvo.Action("snow", "variable", 0.5, 0.2, 0.0),
                 kelvo.Action("lm1", "variable", 0.75, 0.75, 0.0)],
        loads=[kelvo.Uniform("all", 12.0, action="self-weight"),
               kelvo.Uniform(2, 3.0, action="finishes"),
               kelvo.Point(1, 40.0, 2.5, category="variable", action="imposed"),
               kelvo.Uniform(2, 6.0, category="variable", action="snow")],
        traffic={"action": "lm1", "models": [{"name": "lane", "lane": 9.0}]},
        sections=6,
        factors={"ultimate": kelvo.Factors(1.35, 1.0, 1.5)},
        combinations=[
            kelvo.Combination("fixed", permanent={"unfavourable": 1.2, "favourable": 1.0},
                              factors={"imposed": 1.6, "snow": 0.5}),
            kelvo.Combination("6.10a",
                              permanent={"unfavourable": 1.35, "favourable": 1.0,
                                         "actions": {"finishes": {"unfavourable": 1.5,
                                                                  "favourable": 0.0}}},
                              leading={"factor": 1.5, "psi": "psi0"},
                              accompanying={"factor": 1.5, "psi": "psi0"}),
            kelvo.Combination("6.10b", permanent={"unfavourable": 1.15, "favourable": 1.0},
                              leading={"factor": 1.5},
                              accompanying={"factor": 1.5, "psi": "psi0"})],
        envelopes=[kelvo.CombinationEnvelope("STR", ["6.10a", "6.10b"])],
    )


def test_the_smaller_action_leads_where_it_is_worse():
    result = kelvo.analyse(two_spans())
    moment = result.supports.moment
    assert moment.factored["6.10"].lower[1] == pytest.approx(1.35 * -6.0 - 3.0 - 3.15)
    lower, upper = moment.leading["6.10"]
    assert lower[1] == "snow"
    # Nothing variable raises the hogging moment: the upper bound is the favourable self-weight.
    assert upper[1] is None
    assert moment.factored["6.10"].upper[1] == pytest.approx(-6.0)
    # The force leads at the middle of span 1, where it sags most.
    assert result.spans[0].moment.leading["6.10"][1][2, 0] == "imposed"
    assert moment.governing["6.10"][0][1] is None


def test_builder_and_text_give_the_library_values_to_the_bit():
    beam = deck()
    result = kelvo.analyse(beam)
    text = _model.Handle(beam.to_json(), "deck.json")  # the reader's route
    text.analyse()
    sets = [text.factor_set_name(k) for k in range(text.count(_model.FACTOR_SETS))]
    assert sets == ["ultimate", "fixed", "6.10a", "6.10b", "STR"]
    actions = [text.action_name(k) for k in range(text.count(_model.ACTIONS))]
    assert actions == ["self-weight", "finishes", "imposed", "snow", "lm1"]
    names = np.array(actions + [None], dtype=object)
    set_names = np.array(sets + [None], dtype=object)
    for k, name in enumerate(sets):
        for side, (value, leading, governing) in enumerate(
                ((_model.FACTORED_LOWER, _model.LEADING_LOWER, _model.GOVERNING_LOWER),
                 (_model.FACTORED_UPPER, _model.LEADING_UPPER, _model.GOVERNING_UPPER))):
            for s, span in enumerate(result.spans):
                own = text.section_values(_model.MOMENT_LEFT, value, k, s + 1)
                bound = getattr(span.moment.factored[name], ("lower", "upper")[side])
                assert bound[:, 0].tobytes() == own.tobytes()
                codes = text.section_values(_model.MOMENT_LEFT, leading, k, s + 1)
                assert list(span.moment.leading[name][side][:, 0]) == \
                    list(names[codes.astype(int)])
                codes = text.section_values(_model.MOMENT_LEFT, governing, k, s + 1)
                assert list(span.moment.governing[name][side][:, 0]) == \
                    list(set_names[codes.astype(int)])
            reactions = text.support_values(_model.REACTION, value, k)
            assert getattr(result.supports.reaction.factored[name],
                           ("lower", "upper")[side]).tobytes() == reactions.tobytes()
    # The envelope's governing combinations are its members, and the fixed factors lead nowhere.
    governing = result.spans[1].shear.governing["STR"]
    assert set(governing[0].ravel()) | set(governing[1].ravel()) <= {"6.10a", "6.10b"}
    assert set(result.spans[1].shear.leading["fixed"][0].ravel()) == {None}
    # The extremes over a span: their leading actions are the library's.
    extremes = result.spans[0].extremes.moment
    own = text.span_extremes(_model.MOMENT, _model.LEADING_UPPER, sets.index("6.10b"))[0]
    assert extremes.leading["6.10b"][1] == (names[int(own[0])], names[int(own[2])])
    assert extremes.factored["6.10b"][1].maximum == \
        text.span_extremes(_model.MOMENT, _model.FACTORED_UPPER, sets.index("6.10b"))[0][2]


def test_the_report_names_the_leading_action():
    report = json.loads(kelvo.analyse(two_spans()).to_json())
    assert "6.10" in json.dumps(report)
    assert "snow" in json.dumps(report)


def test_a_file_of_actions_reads_back_as_written(tmp_path):
    beam = deck()
    path = tmp_path / "deck.json"
    kelvo.write_beam(beam, path)
    read = kelvo.read_beam(path)
    assert [a.name for a in read.actions] == [a.name for a in beam.actions]
    assert [load.action for load in read.loads] == [load.action for load in beam.loads]
    assert read.traffic["action"] == "lm1"
    assert [c.name for c in read.combinations] == ["fixed", "6.10a", "6.10b"]
    assert read.envelopes == beam.envelopes
    # The beam read back is the same beam: the same text from the library's writer.
    assert kelvo.Model(read)._handle.beam_text() == kelvo.Model(beam)._handle.beam_text()
    a, b = kelvo.analyse(read), kelvo.analyse(beam)
    assert a.supports.moment.factored["STR"].lower.tobytes() == \
        b.supports.moment.factored["STR"].lower.tobytes()


@pytest.mark.parametrize("change, item", [
    (lambda b: b.combinations[0].__setattr__("leading", 1.5), "combinations[0].leading"),
    (lambda b: b.combinations[0].__setattr__("accompanying", {"factor": 1.5, "psi": "psi4"}),
     "combinations[0].accompanying.psi"),
    (lambda b: b.combinations.append(kelvo.Combination(
        "wind", permanent={"unfavourable": 1.0, "favourable": 1.0}, factors={"wind": 1.5})),
     "combinations[1].factors.wind"),
    (lambda b: b.loads[2].__setattr__("action", None), "loads[2].action"),
    (lambda b: b.loads[0].__setattr__("action", "imposed"), "loads[0].category"),
    (lambda b: b.actions[2].__setattr__("psi0", 1.5), "actions[2].psi0"),
    # The actions come before the loads that name them, on both routes.
    (lambda b: (b.actions[2].__setattr__("name", "a\x01"),
                b.loads[2].__setattr__("action", "a\x01")), "actions[2].name"),
    (lambda b: b.envelopes.append(kelvo.CombinationEnvelope("STR", ["6.10", "6.10c"])),
     "envelopes[0].combinations[1]"),
])
def test_refusals_name_the_field_on_both_routes(change, item):
    beam = two_spans()
    change(beam)
    with pytest.raises(kelvo.InputError) as built:
        kelvo.analyse(beam)
    assert built.value.item == item, str(built.value)
    with pytest.raises(kelvo.InputError) as read:
        kelvo.parse_beam(beam.to_json(), "beam.json")
    assert (read.value.item, read.value.rule) == (built.value.item, built.value.rule)


def test_values_json_does_not_write_go_as_text():
    beam = two_spans()
    beam.combinations[0].leading = {"factor": np.float32(1.5)}
    # Not JSON for json.dumps: the beam goes as text, where it reads as the number it is.
    result = kelvo.analyse(beam)
    assert result.supports.moment.leading["6.10"][0][1] == "snow"
