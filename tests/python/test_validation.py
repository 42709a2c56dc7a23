"""Input errors: one table of broken beam files and the message each gets, the same checks on
beams built in Python, and syntax errors with their line and column."""

import copy
import json

import numpy as np
import pytest

import kelvo

BASE = {
    "title": "Two spans",
    "units": {"length": "m", "force": "kN"},
    "spans": [{"length": 6.0, "E": 3.0e7, "I": 0.004}, {"length": 8.0, "E": 3.0e7, "I": 0.004}],
    "supports": [{"flexibility": 0.0}, {"flexibility": 0.0}, {"flexibility": 0.0}],
    "ends": {"left": "fixed", "right": {"flexibility": 1e-4}},
    "loads": [
        {"kind": "uniform", "span": "all", "value": 12.0, "category": "permanent"},
        {"kind": "uniform", "span": 2, "value": 8.0, "category": "variable", "group": "traffic"},
        {"kind": "point", "span": 2, "value": 50.0, "position": 4.0, "category": "variable",
         "group": "traffic"},
        {"kind": "couple", "span": 1, "value": 10.0, "position": 2.0, "category": "permanent"},
        {"kind": "linear", "span": 1, "start": 2.0, "end": 5.0, "position": 1.0, "length": 3.0,
         "category": "variable"},
        {"kind": "settlement", "support": 1, "value": 0.005, "category": "permanent"},
    ],
    "hinges": {"mode": "redistribution", "coefficients": [1.0, 0.85, 1.0]},
    "sections": 12,
    "factors": {
        "ultimate": {"permanentUnfavourable": 1.35, "permanentFavourable": 1.0, "variable": 1.5},
    },
}

DELETE = object()


def changed(*edits):
    """BASE with each (path, value) edit applied; a path is a tuple of keys and indices."""
    data = copy.deepcopy(BASE)
    for path, value in edits:
        target = data
        for key in path[:-1]:
            target = target[key]
        if value is DELETE:
            del target[path[-1]]
        else:
            target[path[-1]] = value
    return data


SPAN = {"length": 6.0, "E": 3.0e7, "I": 0.004}

# name, beam file, message
CASES = [
    ("no spans", changed((("spans",), [])),
     "spans: a beam has at least 1 span, got 0"),
    ("zero length", changed((("spans", 1, "length"), 0)),
     "spans[1].length: 0 is not positive"),
    ("negative modulus", changed((("spans", 0, "E"), -3.0e7)),
     "spans[0].E: -3e+07 is not positive"),
    ("inertia as text", changed((("spans", 0, "I"), "0.004")),
     'spans[0].I: expected a number, got the string "0.004"'),
    ("length missing", changed((("spans", 0, "length"), DELETE)),
     "spans[0].length: missing"),
    ("unknown span field", changed((("spans", 0, "EI"), 1.0)),
     "spans[0].EI: unknown field (known here: length, E, I)"),
    ("spans not an array", changed((("spans",), {})),
     "spans: expected an array, got an object"),
    ("span not an object", changed((("spans", 1), 5)),
     "spans[1]: expected an object, got the number 5"),
    ("supports too few", changed((("supports",), [{"flexibility": 0.0}] * 2)),
     "supports: a beam of 2 spans has 3 supports, got 2"),
    ("negative support flexibility", changed((("supports", 2, "flexibility"), -1)),
     "supports[2].flexibility: -1 is negative"),
    ("unknown end", changed((("ends", "left"), "hinged")),
     'ends.left: "hinged" is not "fixed", "pinned" or {"flexibility": e}'),
    ("end as a number", changed((("ends", "left"), 5)),
     'ends.left: expected "fixed", "pinned" or {"flexibility": e}, got the number 5'),
    ("negative end flexibility", changed((("ends", "right"), {"flexibility": -1e-4})),
     "ends.right: -1e-04 is negative"),
    ("position beyond the span", changed((("loads", 3, "position"), 7.5)),
     "loads[3].position: 7.5 lies beyond span 1, whose length is 6"),
    ("position before the span", changed((("loads", 2, "position"), -1)),
     "loads[2].position: -1 lies before the start of span 2"),
    ("linear load beyond the span", changed((("loads", 4, "length"), 6.0)),
     "loads[4].length: the load from 1 over 6 ends at 7, beyond span 1, whose length is 6"),
    ("negative loaded length", changed((("loads", 4, "length"), -1.0)),
     "loads[4].length: -1 is negative"),
    ("span that does not exist", changed((("loads", 1, "span"), 3)),
     "loads[1].span: the beam has no span 3 (spans are 1 to 2)"),
    ("point load on all spans", changed((("loads", 2, "span"), "all")),
     'loads[2].span: only a uniform load may act on "all" spans'),
    ("span zero", changed((("loads", 1, "span"), 0)),
     'loads[1].span: spans are numbered from 1 (write "all" for every span)'),
    ("span not whole", changed((("loads", 1, "span"), 1.5)),
     "loads[1].span: 1.5 is not a whole number"),
    ("span as other text", changed((("loads", 1, "span"), "every")),
     'loads[1].span: the string "every" is not a span number or "all"'),
    ("support that does not exist", changed((("loads", 5, "support"), 3)),
     "loads[5].support: the beam has no support 3 (supports are 0 to 2)"),
    ("unknown kind", changed((("loads", 0, "kind"), "udl")),
     'loads[0].kind: "udl" is not uniform, point, couple, linear or settlement'),
    ("kind missing", changed((("loads", 0, "kind"), DELETE)),
     "loads[0].kind: missing"),
    ("value missing", changed((("loads", 2, "value"), DELETE)),
     "loads[2].value: missing"),
    ("value null", changed((("loads", 0, "value"), None)),
     "loads[0].value: expected a number, got null"),
    ("value boolean", changed((("loads", 0, "value"), True)),
     "loads[0].value: expected a number, got a boolean"),
    ("unknown category", changed((("loads", 0, "category"), "dead")),
     'loads[0].category: "dead" is not "permanent" or "variable"'),
    ("group of two categories", changed((("loads", 2, "category"), "permanent")),
     'loads[2].category: permanent in group "traffic", whose first load (loads[1]) is '
     "variable"),
    ("group without a name", changed((("loads", 1, "group"), "")),
     "loads[1].group: a group needs a name"),
    ("group not a string", changed((("loads", 1, "group"), 3)),
     "loads[1].group: expected a string, got the number 3"),
    ("field of another kind", changed((("loads", 3, "length"), 1.0)),
     "loads[3].length: unknown field (known here: kind, span, value, position, action, "
     "category, group)"),
    ("unknown hinge mode", changed((("hinges", "mode"), "plastic")),
     'hinges.mode: "plastic" is not "none", "redistribution" or "capacity"'),
    ("hinge coefficients too few", changed((("hinges", "coefficients"), [1.0, 0.85])),
     "hinges.coefficients: a beam of 2 spans needs 3 coefficients (supports 0 to 2), got 2"),
    ("hinge coefficients missing", changed((("hinges", "coefficients"), DELETE)),
     "hinges.coefficients: missing (one per support 0 to n)"),
    ("hinge coefficient as text", changed((("hinges", "coefficients", 1), "x")),
     'hinges.coefficients[1]: expected a number, got the string "x"'),
    ("no sections", changed((("sections",), 0)),
     "sections: 0 is not 1 or more"),
    ("sections not whole", changed((("sections",), 6.5)),
     "sections: 6.5 is not a whole number"),
    ("negative factor", changed((("factors", "ultimate", "variable"), -1.5)),
     "factors.ultimate.variable: -1.5 is not a finite factor of 0 or more"),
    ("factor missing", changed((("factors", "ultimate", "variable"), DELETE)),
     "factors.ultimate.variable: missing"),
    ("unknown top-level field", changed((("span",), 1)),
     "span: unknown field (known here: title, units, spans, supports, ends, actions, loads, "
     "traffic, hinges, sections, factors, combinations, envelopes)"),
    ("title not a string", changed((("title",), 5.0)),
     "title: expected a string, got the number 5.0"),
    ("unknown unit", changed((("units", "time"), "s")),
     "units.time: unknown field (known here: length, force)"),
    ("not an object", [1], "a beam file holds one JSON object, got an array"),
    ("traffic of no load model", changed((("traffic",), {"models": []})),
     "traffic.models: a traffic has at least one load model (a beam without traffic leaves out "
     "the traffic field)"),
    ("span too long for a double", changed((("spans", 1, "length"), 1e300)),
     "spans[1].length: the results are not finite numbers: a span of length 1e+300 has a "
     "flexibility L³/(E·I) beyond the range of a double"),
]


@pytest.mark.parametrize("name, data, message", CASES, ids=[c[0] for c in CASES])
def test_broken_file_gets_its_message(name, data, message):
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.beam_from_dict(data)
    assert str(refused.value) == message
    assert isinstance(refused.value, ValueError)


def test_the_base_file_is_valid():
    beam = kelvo.beam_from_dict(copy.deepcopy(BASE))
    assert beam.span_count == 2 and len(beam.loads) == 6


def test_file_name_leads_the_message(tmp_path):
    path = tmp_path / "deck.json"
    path.write_text(json.dumps(changed((("loads", 3, "position"), 7.5))))
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.read_beam(path)
    assert str(refused.value) == \
        f"{path}: loads[3].position: 7.5 lies beyond span 1, whose length is 6"
    assert refused.value.item == "loads[3].position"
    assert refused.value.rule == "7.5 lies beyond span 1, whose length is 6"


@pytest.mark.parametrize("text, where", [
    ('{"spans": [{"length": 6, "E": 1, "I": 1}],\n "loads": [}', "2:12"),
    ('{\n  "spans": [\n    {"length": 6 "E": 1}', "3:20"),
    ('{"title": "a\\ue"}', "1:16"),
    ('{"spans": [{"length": NaN, "E": 1, "I": 1}]}', "1:23"),
    ('{"title": "NaN", "spans": [{"length": -Infinity, "E": 1, "I": 1}]}', "1:40"),
    ('{"spans": [{"length": 1e400, "E": 1, "I": 1}]}', None),
])
def test_syntax_errors_name_the_place(text, where):
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.parse_beam(text, source="deck.json")
    if where is not None:
        assert str(refused.value).startswith(f"deck.json:{where}: ")
    else:
        # A number beyond a double names its field.
        assert str(refused.value) == "deck.json: spans[0].length: number overflow parsing '1e400'"
        assert refused.value.item == "spans[0].length"


def test_missing_file_gets_one_line(tmp_path):
    path = tmp_path / "none.json"
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.read_beam(path)
    assert str(refused.value) == f"cannot open beam file {path}: No such file or directory"


def python_beam(**changes):
    arguments = dict(
        spans=[kelvo.Span(6.0, 3.0e7, 0.004), kelvo.Span(8.0, 3.0e7, 0.004)],
        ends=("fixed", "pinned"),
        loads=[kelvo.Uniform("all", 12.0),
               kelvo.Point(2, 50.0, position=4.0, category="variable", group="traffic"),
               kelvo.Uniform(2, 8.0, category="variable", group="traffic")],
    )
    arguments.update(changes)
    return kelvo.Beam(**arguments)


PYTHON_CASES = [
    ("position beyond the span", dict(loads=[kelvo.Point(1, 1.0, position=7.5)]),
     "loads[0].position: 7.5 lies beyond span 1, whose length is 6"),
    ("span zero", dict(loads=[kelvo.Uniform(0, 1.0)]),
     'loads[0].span: spans are numbered from 1 (write "all" for every span)'),
    ("couple on all spans", dict(loads=[kelvo.Couple("all", 1.0, position=0.0)]),
     'loads[0].span: only a uniform load may act on "all" spans'),
    ("group of two categories",
     dict(loads=[kelvo.Uniform(1, 1.0, group="g"),
                 kelvo.Uniform(2, 1.0, category="variable", group="g")]),
     'loads[1].category: variable in group "g", whose first load (loads[0]) is permanent'),
    ("unknown category", dict(loads=[kelvo.Uniform(1, 1.0, category="live")]),
     'loads[0].category: "live" is not "permanent" or "variable"'),
    ("length as text", dict(spans=[kelvo.Span("6", 1.0, 1.0)]),
     'spans[0].length: expected a number, got the string "6"'),
    ("infinite stiffness", dict(spans=[kelvo.Span(6.0, float("inf"), 1.0)]),
     "spans[0].E: inf is not a finite number (a beam file holds finite numbers only)"),
    ("not a load", dict(loads=[("uniform", 1, 1.0)]),
     "loads[0]: expected an object, got an array"),
    ("hinges too few", dict(hinges=kelvo.Hinges("capacity", [-50.0])),
     "hinges.coefficients: a beam of 2 spans needs 3 coefficients (supports 0 to 2), got 1"),
    ("negative factor", dict(factors={"uls": kelvo.Factors(1.35, -1.0, 1.5)}),
     "factors.uls.permanentFavourable: -1 is not a finite factor of 0 or more"),
    # A traffic given to the builder needs a load model, as the beam file's does.
    ("traffic of no load model", dict(traffic={"step": 0.5, "models": []}),
     "traffic.models: a traffic has at least one load model (a beam without traffic leaves out "
     "the traffic field)"),
    ("span too long for a double", dict(spans=[kelvo.Span(6.0, 3.0e7, 0.004),
                                               kelvo.Span(1e300, 3.0e7, 0.004)]),
     "spans[1].length: the results are not finite numbers: a span of length 1e+300 has a "
     "flexibility L³/(E·I) beyond the range of a double"),
    ("stiffness beyond a double", dict(spans=[kelvo.Span(6.0, 1e300, 1e10),
                                              kelvo.Span(8.0, 3.0e7, 0.004)]),
     "spans[0].E: the results are not finite numbers: E = 1e+300 and I = 1e+10 make the span's "
     "stiffness E·I exceed the range of a double"),
]


@pytest.mark.parametrize("name, changes, message", PYTHON_CASES,
                         ids=[c[0] for c in PYTHON_CASES])
def test_python_beam_gets_the_same_messages(name, changes, message):
    beam = python_beam(**changes)
    with pytest.raises(kelvo.InputError) as refused:
        beam.check()
    assert str(refused.value) == message
    # analyse() refuses it the same way, before anything is computed.
    with pytest.raises(kelvo.InputError):
        kelvo.analyse(beam)


def test_singular_beam_is_an_input_error():
    # Every support so soft that the beam floats (a stiff span is solved, not called singular).
    beam = kelvo.Beam(spans=[kelvo.Span(4.0, 3e7, 0.004), kelvo.Span(4.0, 3e7, 0.004)],
                      supports=[1e40, 1e40, 1e40], ends=("fixed", "fixed"))
    with pytest.raises(kelvo.InputError, match="^spans: the three-moment matrix of the beam is "
                                               "singular"):
        kelvo.analyse(beam)


def test_a_beam_beyond_the_c_functions_limits_is_analysed():
    # 11 spans, 51 loads and 20 intervals: no limit of the C functions is left in the model.
    data = changed((("spans",), [SPAN] * 11), (("loads",), [BASE["loads"][0]] * 51),
                   (("sections",), 20))
    data.pop("supports", None)
    data.pop("hinges", None)
    result = kelvo.analyse(kelvo.beam_from_dict(data))
    assert len(result.spans) == 11 and all(len(span.x) == 21 for span in result.spans)


@pytest.mark.parametrize("quantity", ["moment-left", "moment-right", "shear-left", "shear-right",
                                      "deflection"])
@pytest.mark.parametrize("side", [None, "at"])
def test_influence_line_of_a_span_value_needs_its_abscissa(quantity, side):
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.influence_line(python_beam(), quantity, 2, [1.0, 7.0], side=side)
    assert refused.value.item == "x"
    assert str(refused.value) == f"x: missing: {quantity} is a value at abscissa x of span 2"
    # A support's value has no abscissa.
    line = kelvo.influence_line(python_beam(), "reaction", 1, [1.0, 7.0], side=side)
    assert line.values.size >= 2


def test_influence_listing_positions_are_bounded_before_any_is_computed():
    # 3333334 positions hold 10000002 numbers in the listing, one listing beyond the limit.
    positions = np.linspace(0.0, 14.0, 3333334)
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.influence_line(python_beam(), "reaction", 1, positions)
    assert str(refused.value) == ("positions: the results would hold 10000002 values (3333334 "
                                  "positions x 3), more than the limit of 10000000")
    # Lines of one value each: one number per position.
    with pytest.raises(kelvo.InputError) as refused:
        kelvo.influence_line(python_beam(), "reaction", 1, np.zeros(10000001), side="at")
    assert str(refused.value) == ("positions: the results would hold 10000001 values (1 line x "
                                  "10000001 positions), more than the limit of 10000000")
