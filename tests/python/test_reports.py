"""The library's reports from Python: Result.report, to_csv and to_json give the bytes of the kelvo
command for the same beam file, on every example (subfolders included, each load model of
examples/vehicles on the bridge) and on a beam whose names hold quotes, commas, semicolons and
letters beyond ASCII; the load models are named as the reports name them."""

import csv
import io
import json
import os
import subprocess

import pytest

import kelvo
from conftest import EXAMPLES

FORMATS = ("text", "json", "csv")


def beam_texts():
    """(name, text) of every beam file under examples/, each load model of examples/vehicles on
    the bridge of examples/traffic, and a beam of hostile names."""
    cases = []
    with open(os.path.join(EXAMPLES, "traffic", "bridge_deck_traffic.json"), encoding="utf-8") as f:
        bridge = json.load(f)
    for folder, _, files in sorted(os.walk(EXAMPLES)):
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            data = json.loads(text)
            label = os.path.relpath(path, EXAMPLES)
            if "spans" in data:
                cases.append((label, text))
            else:
                beam = dict(bridge, traffic=dict(bridge["traffic"], models=[data]))
                cases.append((label + " on the bridge", json.dumps(beam)))
    hostile = dict(bridge)
    hostile["title"] = 'Deck "A", spans 1; 2 – Brücke'
    hostile["units"] = {"length": 'm"x,', "force": "k;N, ü"}
    names = ['a "b" c', "x, y; z", "Übergröße, ÉLU"]
    hostile["factors"] = {n: {"permanentUnfavourable": 1.35, "permanentFavourable": 1.0,
                              "variable": 1.5} for n in names}
    models = [dict(m, name=n) for m, n in zip(bridge["traffic"]["models"], names)]
    models.append({k: v for k, v in bridge["traffic"]["models"][1].items() if k != "name"})
    hostile["traffic"] = dict(bridge["traffic"], models=models)
    hostile["sections"] = 4
    cases.append(("hostile names", json.dumps(hostile, ensure_ascii=False)))
    return cases


CASES = beam_texts()


@pytest.fixture(scope="module", params=CASES, ids=[name for name, _ in CASES])
def written(request, tmp_path_factory):
    name, text = request.param
    path = tmp_path_factory.mktemp("beam") / "beam.json"
    path.write_text(text, encoding="utf-8")
    return path


def command_output(command, path, form):
    done = subprocess.run([command, "analyse", str(path), "--format", form], capture_output=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode("utf-8")


def test_reports_are_the_commands_bytes(kelvo_command, written, tmp_path):
    result = kelvo.analyse(kelvo.read_beam(written))
    for form in FORMATS:
        assert result.report(form) == command_output(kelvo_command, written, form), form
    assert result.to_csv() == result.report("csv")
    assert result.to_json() == result.report("json")
    target = tmp_path / "report.csv"
    assert result.to_csv(target) is None
    assert target.read_bytes() == result.report("csv").encode("utf-8")


def test_reports_read_strictly_and_name_the_load_models(written):
    result = kelvo.analyse(kelvo.read_beam(written))
    report = json.loads(result.to_json())
    rows = list(csv.reader(io.StringIO(result.to_csv(), newline=""), strict=True))
    assert all(len(row) == len(rows[0]) for row in rows)
    for k, name in enumerate(report["beam"]["factors"]):
        assert rows[0][8 + 2 * k:10 + 2 * k] == [f"{name} lower", f"{name} upper"]
    if result.traffic is None:
        return
    models = len(report["beam"]["traffic"]["models"])
    names = [result.model_name(m) for m in range(models)]
    assert result.model_name(-1) is None
    for support in report["traffic"]["supports"]:
        for extreme in (support["reaction"]["min"], support["reaction"]["max"]):
            index = extreme["modelIndex"]
            assert extreme["model"] == (None if index is None else names[index])
    model_column = rows[0].index("model")
    assert {row[model_column] for row in rows[1:] if row[0] == "traffic_extreme"} <= set(names)
    with pytest.raises(kelvo.KelvoError):
        result.model_name(models)


def test_an_unknown_format_is_refused():
    result = kelvo.analyse(kelvo.read_beam(os.path.join(EXAMPLES, "bridge_deck.json")))
    with pytest.raises(ValueError, match="'xml' is not one of text, json, csv"):
        result.report("xml")
