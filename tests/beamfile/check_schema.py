"""The beam-file schema: a valid JSON Schema that takes every example and refuses what the
reader refuses for its structure (a sample of it: the schema cannot state every rule).

Usage: check_schema.py SCHEMA EXAMPLES_DIR
"""
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("check_schema.py: needs Debian's python3-jsonschema (scripts/test installs it)")

SPANS = [{"length": 6, "E": 3e7, "I": 0.004}, {"length": 8, "E": 3e7, "I": 0.004}]
FACTORS = {"permanentUnfavourable": 1.35, "permanentFavourable": 1, "variable": 1.5}
COMBINATION = {"name": "6.10a", "permanent": {"unfavourable": 1.35, "favourable": 1},
               "leading": {"factor": 1.5, "psi": "psi0"},
               "accompanying": {"factor": 1.5, "psi": "psi0"}}

# Documents the reader refuses, each for a reason of structure the schema states too.
REFUSED = {
    "no spans": {"loads": []},
    "no span at all": {"spans": []},
    "unknown field": {"spans": SPANS, "load": []},
    "point without position": {
        "spans": SPANS, "loads": [{"kind": "point", "span": 1, "value": 5}]},
    "field of another kind": {
        "spans": SPANS, "loads": [{"kind": "uniform", "span": 1, "value": 5, "position": 1}]},
    "point on every span": {
        "spans": SPANS, "loads": [{"kind": "point", "span": "all", "value": 5, "position": 1}]},
    "unknown kind": {"spans": SPANS, "loads": [{"kind": "wind", "span": 1, "value": 5}]},
    "fractional span": {"spans": SPANS, "loads": [{"kind": "uniform", "span": 1.5, "value": 5}]},
    "string for a number": {"spans": [{"length": "6", "E": 1, "I": 1}]},
    "zero stiffness": {"spans": [{"length": 6, "E": 0, "I": 1}]},
    "end by another name": {"spans": SPANS, "ends": {"left": "clamped"}},
    "negative flexibility": {"spans": SPANS, "supports": [{"flexibility": -1}] * 3},
    "hinges without coefficients": {"spans": SPANS, "hinges": {"mode": "capacity"}},
    "no sections": {"spans": SPANS, "sections": 0},
    "negative factor": {"spans": SPANS, "factors": {"uls": dict(FACTORS, variable=-1)}},
    "too many sets": {"spans": SPANS, "factors": {f"s{i}": FACTORS for i in range(101)}},
    "control character in the title": {"spans": SPANS, "title": "a\u001b[2Jb"},
    "noncharacter in a group": {
        "spans": SPANS,
        "loads": [{"kind": "uniform", "span": 1, "value": 5, "group": "g\ufffe"}]},
    "long title": {"spans": SPANS, "title": "x" * 201},
    "empty group name": {
        "spans": SPANS, "loads": [{"kind": "uniform", "span": 1, "value": 5, "group": ""}]},
    "traffic of no load model": {"spans": SPANS, "traffic": {"models": []}},
    "psi of a permanent action": {
        "spans": SPANS, "actions": [{"name": "dead", "kind": "permanent", "psi0": 1}]},
    "psi above 1": {"spans": SPANS, "actions": [{"name": "snow", "kind": "variable", "psi2": 2}]},
    "action of another kind": {"spans": SPANS, "actions": [{"name": "snow", "kind": "snow"}]},
    "combination of both forms": {
        "spans": SPANS, "combinations": [dict(COMBINATION, factors={"snow": 1.5})]},
    "combination without a variable part": {
        "spans": SPANS,
        "combinations": [{"name": "c", "permanent": COMBINATION["permanent"]}]},
    "leading without accompanying": {
        "spans": SPANS,
        "combinations": [{k: v for k, v in COMBINATION.items() if k != "accompanying"}]},
    "psi by another name": {
        "spans": SPANS,
        "combinations": [dict(COMBINATION, leading={"factor": 1.5, "psi": "psi3"})]},
    "negative fixed factor": {
        "spans": SPANS, "combinations": [{"name": "c", "permanent": COMBINATION["permanent"],
                                          "factors": {"snow": -1}}]},
    "envelope of nothing": {"spans": SPANS, "envelopes": [{"name": "e", "combinations": []}]},
}


def main():
    schema = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    failures = []
    # The beam files of examples/ and of its folders but examples/vehicles (load models).
    folder = pathlib.Path(sys.argv[2])
    examples = sorted(path for path in folder.glob("**/*.json")
                      if path.relative_to(folder).parts[0] != "vehicles")
    if not examples:
        failures.append(f"no examples in {sys.argv[2]}")
    for path in examples:
        document = json.loads(path.read_text(encoding="utf-8"))
        for error in validator.iter_errors(document):
            failures.append(f"{path.relative_to(folder)}: {error.json_path}: {error.message}")
    for name, document in REFUSED.items():
        if validator.is_valid(document):
            failures.append(f"the schema takes a refused document: {name}")
    for failure in failures:
        print(failure)
    print(f"{len(examples)} examples valid, {len(REFUSED)} refused documents refused"
          if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
