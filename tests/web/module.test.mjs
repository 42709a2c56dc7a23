// The WebAssembly module under Node, through the page's own modules (kelvo.js, results.js,
// beam_text.js): its numbers equal those of `kelvo analyse --format json` bit for bit on every
// bundled example (the traffic's among them), the editor's beam text reads as the same beam, a
// beam file opened and saved is the model's writer's text of it, members the editor has no field
// for travel through it, and a refused beam gives the command's message with its item and rule.
//
// Environment: KELVO_WEB_SITE (the built page, build/web) and KELVO_COMMAND (the kelvo command).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";

const site = process.env.KELVO_WEB_SITE;
const command = process.env.KELVO_COMMAND;
assert.ok(site && command, "KELVO_WEB_SITE and KELVO_COMMAND must be set");
const examples = join(site, "examples");

const { loadKelvo, BeamError, REPORT_FORMAT, sectionQuantities, supportQuantities } = await import(
    pathToFileURL(join(site, "kelvo.js"))
);
const { influencePositions, influenceStep, reportedExtremes } = await import(pathToFileURL(join(site, "results.js")));
const { beamText, beamFromFile, emptyCombination, emptyTraffic, loadModelFromFile } = await import(pathToFileURL(join(site, "beam_text.js")));
const kelvo = await loadKelvo({ wasmBinary: readFileSync(join(site, "kelvo_wasm.wasm")) });

// The bundled beam files are the page's menu of examples, subfolders included (paths under
// examples/); the other JSON files there are the vehicles' load models.
const menus = ["index.json", "load_models.json"];
const jsonFiles = readdirSync(examples, { recursive: true }).filter((f) => f.endsWith(".json") && !menus.includes(f));
const loadModelFiles = JSON.parse(readFileSync(join(examples, "load_models.json"), "utf8"));
const exampleFiles = JSON.parse(readFileSync(join(examples, "index.json"), "utf8")).map((e) => e.file);

const spanOf = '{"length": 6, "E": 3e7, "I": 0.004}';

function commandJson(path) {
    return JSON.parse(execFileSync(command, ["analyse", path, "--format", "json"], { encoding: "utf8" }));
}

// Bit-for-bit equality, naming the first value that differs.
function same(actual, expected, where) {
    if (!Object.is(actual, expected)) {
        assert.fail(`${where}: page ${actual}, command ${expected}`);
    }
}

function sameBound(results, record, k, json, where) {
    same(record.permanent[k], json.permanent, `${where}.permanent`);
    same(record.lower[k], json.lower, `${where}.lower`);
    same(record.upper[k], json.upper, `${where}.upper`);
    results.factorSets.forEach((name, s) => {
        same(record.factored[s].lower[k], json.factored[name].lower, `${where}.${name}.lower`);
        same(record.factored[s].upper[k], json.factored[name].upper, `${where}.${name}.upper`);
    });
}

function sameResults(results, json, name) {
    assert.equal(results.spans, json.spans.length, `${name}: spans`);
    // The traffic's own results are the report's own.
    assert.deepEqual(results.traffic, json.traffic ?? null, `${name}: the traffic's results`);
    // The report starts with the beam as the command read it.
    assert.equal(results.intervals, json.beam.sections, `${name}: sections`);
    // The sets of factors, the combinations and their envelopes among them, by the report's names.
    assert.deepEqual(results.factorSets, Object.keys(json.supports[0].reaction.factored ?? {}), `${name}: sets of factors`);
    json.supports.forEach((support, j) => {
        same(results.supports.position[j], support.position, `${name} support ${j} position`);
        for (const q of supportQuantities) {
            sameBound(results, results.supports[q], j, support[q], `${name} support ${j} ${q}`);
        }
    });
    json.spans.forEach((span, s) => {
        assert.equal(span.sections.length, results.intervals + 1);
        span.sections.forEach((section, i) => {
            const k = s * (results.intervals + 1) + i;
            const where = `${name} span ${s + 1} section ${i}`;
            same(results.sections.x[k], section.x, `${where} x`);
            for (const q of sectionQuantities) {
                sameBound(results, results.sections[q], k, section[q], `${where} ${q}`);
            }
        });
        for (const q of ["moment", "shear", "deflection"]) {
            const e = reportedExtremes(results, s + 1, q);
            const je = span.extremes[q];
            const where = `${name} span ${s + 1} extremes of ${q}`;
            same(e.maximum, je.upper.value, `${where} upper`);
            same(e.maximumAt, je.upper.x, `${where} upper x`);
            same(e.minimum, je.lower.value, `${where} lower`);
            same(e.minimumAt, je.lower.x, `${where} lower x`);
            results.factorSets.forEach((set, index) => {
                const f = reportedExtremes(results, s + 1, q, index);
                const jf = je.factored[set];
                same(f.factoredMaximum, jf.upper.value, `${where} ${set} upper`);
                same(f.factoredMaximumAt, jf.upper.x, `${where} ${set} upper x`);
                same(f.factoredMinimum, jf.lower.value, `${where} ${set} lower`);
                same(f.factoredMinimumAt, jf.lower.x, `${where} ${set} lower x`);
            });
        }
    });
}

test("the menu holds every bundled beam file; the files it leaves out are no beams to the command either", () => {
    assert.ok(exampleFiles.includes("traffic/bridge_deck_traffic.json"));
    for (const file of jsonFiles.filter((f) => !f.includes("/"))) {
        assert.ok(exampleFiles.includes(file), `${file} is in the menu`);
    }
    const left = jsonFiles.filter((f) => !exampleFiles.includes(f));
    assert.ok(left.length > 0 && left.every((f) => f.startsWith("vehicles/")), `left out: ${left}`);
    for (const file of left) {
        const path = join(examples, file);
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${file}: the command refuses it as a beam`);
        assert.throws(() => kelvo.analyse(readFileSync(path, "utf8"), path), BeamError);
    }
});

test("every bundled example: the module's envelopes are the command's, bit for bit", () => {
    assert.ok(exampleFiles.length >= 5);
    for (const file of exampleFiles) {
        const path = join(examples, file);
        sameResults(kelvo.analyse(readFileSync(path, "utf8"), file), commandJson(path), file);
    }
});

test("the editor's beam text reads as the same beam: the command's results, a fixed point", () => {
    for (const file of exampleFiles) {
        const original = readFileSync(join(examples, file), "utf8");
        const edited = beamText(beamFromFile(JSON.parse(kelvo.beamText(original, file))));
        sameResults(kelvo.analyse(edited, file), commandJson(join(examples, file)), `${file} via the editor`);
        const again = beamText(beamFromFile(JSON.parse(kelvo.beamText(edited, file))));
        assert.equal(again, edited, `${file}: the editor's text read back and written again`);
    }
});

// Open is the model's reader and writer; Save the editor's beam through them again. Without an
// edit the saved file is the very text the model writes of the file opened, so it keeps every
// field (the traffic, the sets' traffic factors, units, titles), and the command gives it the
// same report, the beam it echoes included.
test("a bundled example opened and saved is the model's text of it; the command reports it as the original", () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    for (const file of exampleFiles) {
        const original = readFileSync(join(examples, file), "utf8");
        const opened = kelvo.beamText(original, file);
        const saved = kelvo.beamText(beamText(beamFromFile(JSON.parse(opened))), file);
        assert.equal(saved, opened, `${file}: saved as opened`);
        const path = join(folder, file.replaceAll("/", "_"));
        writeFileSync(path, saved);
        assert.deepEqual(commandJson(path), commandJson(join(examples, file)), `${file}: the command's report`);
    }
});

test("the sets of factors keep their traffic factor through the editor, and leave it out when it is empty", () => {
    const file = "traffic/bridge_deck_traffic.json";
    const beam = beamFromFile(JSON.parse(kelvo.beamText(readFileSync(join(examples, file), "utf8"), file)));
    assert.deepEqual(beam.factors.map((f) => [f.name, f.traffic]), [["ultimate", "1.35"], ["serviceability", ""]]);
    const factors = JSON.parse(beamText(beam)).factors;
    assert.equal(factors.ultimate.traffic, 1.35);
    assert.equal("traffic" in factors.serviceability, false);
    // Emptied, the set's traffic takes its variable factor: the command's results for the file
    // whose set has no traffic factor.
    beam.factors[0].traffic = " ";
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    const path = join(folder, "without_traffic_factor.json");
    const edited = JSON.parse(readFileSync(join(examples, file), "utf8"));
    delete edited.factors.ultimate.traffic;
    writeFileSync(path, JSON.stringify(edited));
    sameResults(kelvo.analyse(beamText(beam), file), commandJson(path), `${file} without the traffic factor`);
});

// The traffic editor's menu of load models is examples/vehicles, by name. Each model added to a
// beam through the editor, as a file's model or edited field by field (a fixed spacing made a
// range, the lane load emptied, a step and a stretch given), gives the command's results for the
// file written by hand with that traffic.
test("the bundled load models through the editor's traffic: the command's results for the same file", () => {
    assert.deepEqual(
        loadModelFiles.map((m) => m.file).sort(),
        jsonFiles.filter((f) => f.startsWith("vehicles/")).sort(),
    );
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    const base = JSON.parse(readFileSync(join(examples, "bridge_deck.json"), "utf8"));
    for (const { file, title } of loadModelFiles) {
        const modelFile = JSON.parse(readFileSync(join(examples, file), "utf8"));
        assert.equal(title, modelFile.name);
        const beam = beamFromFile(JSON.parse(kelvo.beamText(JSON.stringify(base), "bridge_deck.json")));
        assert.equal(beam.traffic, null);
        beam.traffic = emptyTraffic();
        beam.traffic.models.push(loadModelFromFile(modelFile));
        const path = join(folder, "with_model.json");
        writeFileSync(path, JSON.stringify({ ...base, traffic: { models: [modelFile] } }));
        sameResults(kelvo.analyse(beamText(beam), "beam.json"), commandJson(path), `bridge deck with ${file}`);

        // Edited: the first spacing a range, no lane load, a search step and a stretch.
        const model = beam.traffic.models[0];
        model.vehicle.spacings.push({ range: false, value: "1.2", min: "", max: "", step: "", others: {} });
        model.vehicle.axles.push("50");
        Object.assign(model.vehicle.spacings[0], { range: true, min: "1.2", max: "3.0", step: "" });
        model.lane = "";
        Object.assign(beam.traffic, { step: "0.25", from: "1", to: "19.5" });
        const edited = structuredClone(modelFile);
        edited.vehicle.axles.push(50);
        edited.vehicle.spacings.push(1.2);
        edited.vehicle.spacings[0] = { min: 1.2, max: 3.0 };
        delete edited.lane;
        writeFileSync(path, JSON.stringify({ ...base, traffic: { step: 0.25, stretch: { from: 1, to: 19.5 }, models: [edited] } }));
        sameResults(kelvo.analyse(beamText(beam), "beam.json"), commandJson(path), `bridge deck with ${file}, edited`);
    }
});

// The traffic's fields refused by the model through the editor's text, as the command refuses
// the same file: the message, and the item that names the field.
test("the traffic's refusals through the editor name the field as the command does", () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    const bridge = readFileSync(join(examples, "traffic/bridge_deck_traffic.json"), "utf8");
    const cases = [
        ["an axle below zero", (t) => (t.models[0].vehicle.axles[1] = "-145"), "traffic.models[0].vehicle.axles[1]"],
        ["an axle as text", (t) => (t.models[1].vehicle.axles[0] = "110kN"), "traffic.models[1].vehicle.axles[0]"],
        ["a fixed spacing below zero", (t) => (t.models[0].vehicle.spacings[0].value = "-1"), "traffic.models[0].vehicle.spacings[0]"],
        ["a range upside down", (t) => (t.models[0].vehicle.spacings[1].max = "4"), "traffic.models[0].vehicle.spacings[1]"],
        ["a range's step of zero", (t) => (t.models[0].vehicle.spacings[1].step = "0"), "traffic.models[0].vehicle.spacings[1].step"],
        ["a lane load below zero", (t) => (t.models[2].lane = "-27"), "traffic.models[2].lane"],
        ["a spacing too many", (t) => t.models[1].vehicle.spacings.push({ range: false, value: "2", others: {} }), "traffic.models[1].vehicle.spacings"],
        ["a stretch beyond the beam", (t) => Object.assign(t, { from: "0", to: "200" }), "traffic.stretch"],
        ["a stretch without its end", (t) => Object.assign(t, { from: "10", to: "" }), "traffic.stretch.to"],
        ["a search step of zero", (t) => (t.step = "0"), "traffic.step"],
        ["a model without vehicle or lane", (t) => Object.assign(t.models[1], { vehicle: null, lane: "" }), "traffic.models[1]"],
        ["no load model", (t) => t.models.splice(0), "traffic.models"],
    ];
    for (const [name, edit, item] of cases) {
        const beam = beamFromFile(JSON.parse(kelvo.beamText(bridge, "bridge.json")));
        edit(beam.traffic);
        const text = beamText(beam);
        const path = join(folder, "bridge.json");
        writeFileSync(path, text);
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${name}: the command refuses it`);
        let caught;
        try {
            kelvo.analyse(text, path);
        } catch (e) {
            caught = e;
        }
        assert.ok(caught instanceof BeamError, `${name}: refused`);
        assert.equal(caught.message, run.stderr.trim().replace(/^kelvo: /, ""), `${name}: the command's message`);
        assert.ok(caught.item.startsWith(item), `${name}: item ${caught.item}, expected ${item}`);
    }
});

// Members that the editor has no field for, inside each object it edits: the model reads the
// editor's text of such a file exactly as the file itself, and so names the same member.
test("members the editor does not know travel through its beam text to the model", () => {
    const cases = [
        ["top level", `{"spans": [${spanOf}], "colour": "red"}`, "colour"],
        ["units", `{"units": {"length": "m", "angle": "rad"}, "spans": [${spanOf}]}`, "units.angle"],
        ["span", `{"spans": [{"length": 6, "E": 3e7, "I": 0.004, "A": 0.1}]}`, "spans[0].A"],
        ["support", `{"spans": [${spanOf}], "supports": [{"flexibility": 0}, {"flexibility": 0, "k": 1}]}`, "supports[1].k"],
        ["load", `{"spans": [${spanOf}], "loads": [{"kind": "uniform", "span": 1, "value": 1, "note": "snow"}]}`, "loads[0].note"],
        ["hinges", `{"spans": [${spanOf}], "hinges": {"mode": "none", "rotation": 1}}`, "hinges.rotation"],
        ["traffic", `{"spans": [${spanOf}], "traffic": {"models": [{"lane": 1}], "speed": 1}}`, "traffic.speed"],
        ["load model", `{"spans": [${spanOf}], "traffic": {"models": [{"lane": 1, "lanes": 2}]}}`, "traffic.models[0].lanes"],
        ["vehicle", `{"spans": [${spanOf}], "traffic": {"models": [{"vehicle": {"axles": [1], "gauge": 2}}]}}`, "traffic.models[0].vehicle.gauge"],
        ["spacing range", `{"spans": [${spanOf}], "traffic": {"models": [{"vehicle": {"axles": [1, 1], "spacings": [{"min": 1, "max": 2, "by": 1}]}}]}}`, "traffic.models[0].vehicle.spacings[0].by"],
        [
            "set of factors",
            `{"spans": [${spanOf}], "factors": {"x": {"permanentUnfavourable": 1, "permanentFavourable": 1, "variable": 1, "wind": [1, 2]}}}`,
            "factors.x.wind",
        ],
    ];
    for (const [name, text, item] of cases) {
        const editorText = beamText(beamFromFile(JSON.parse(text)));
        const [direct, viaEditor] = [text, editorText].map((t) => {
            try {
                kelvo.analyse(t, "beam.json");
            } catch (e) {
                return e;
            }
            return null;
        });
        assert.ok(viaEditor instanceof BeamError, `${name}: refused`);
        assert.equal(viaEditor.item, item, `${name}: the member named`);
        assert.equal(viaEditor.message, direct.message, `${name}: the message of the file itself`);
    }
});

// The page's exports are the library's reports: for every bundled example, in every format, the
// bytes of `kelvo analyse --format`, of the file and of the editor's text of it alike, the
// extremes and the traffic's own rows among them.
test("every bundled example: the exports are the command's reports, byte for byte", () => {
    for (const file of exampleFiles) {
        const path = join(examples, file);
        const text = readFileSync(path, "utf8");
        const edited = beamText(beamFromFile(JSON.parse(kelvo.beamText(text, file))));
        for (const format of ["text", "json", "csv"]) {
            const expected = execFileSync(command, ["analyse", path, "--format", format], { encoding: "utf8" });
            assert.equal(kelvo.report(text, file, REPORT_FORMAT[format]), expected, `${file}: ${format}`);
            assert.equal(kelvo.report(edited, file, REPORT_FORMAT[format]), expected, `${file} via the editor: ${format}`);
        }
    }
});

// The page's influence lines: the model's listing at the page's positions is the one that
// `kelvo influence --step` prints at the same step, point for point and bit for bit, and the
// traffic's placements those of its JSON; for every bundled example, at a support and at points
// of the first span and the last (a section of the envelopes, its end, and an abscissa between
// sections).
test("every bundled example: the influence lines are the command's listings, bit for bit", () => {
    for (const file of exampleFiles) {
        const path = join(examples, file);
        const text = readFileSync(path, "utf8");
        const results = kelvo.analyse(text, file);
        const n = results.spans;
        const positions = influencePositions(results.supports.position);
        const step = influenceStep(results.supports.position);
        const lengthOf = (s) => results.supports.position[s] - results.supports.position[s - 1];
        const values = [
            [{ quantity: "reaction", location: 0, x: 0 }, "reaction:0"],
            [{ quantity: "supportMoment", location: Math.min(1, n), x: 0 }, `support-moment:${Math.min(1, n)}`],
            [{ quantity: "momentLeft", location: 1, x: results.sections.x[Math.floor(results.intervals / 2)] }, null],
            [{ quantity: "shearRight", location: n, x: 0.37 * lengthOf(n) }, null],
            [{ quantity: "shearLeft", location: n, x: lengthOf(n) }, null],
            [{ quantity: "deflection", location: 1, x: 0.5 * lengthOf(1) }, null],
        ];
        const names = { momentLeft: "moment-left", shearRight: "shear-right", shearLeft: "shear-left", deflection: "deflection" };
        for (const [value, given] of values) {
            const name = given ?? `${names[value.quantity]}:${value.location}@${value.x}`;
            const json = JSON.parse(
                execFileSync(command, ["influence", path, name, "--step", String(step), "--format", "json"], { encoding: "utf8" }),
            );
            const line = kelvo.influence(text, file, value, positions);
            const where = `${file} ${name}`;
            assert.equal(line.points.length, json.positions.length, `${where}: points`);
            const sides = { left: -1, at: 0, right: 1 };
            line.points.forEach((p, k) => {
                same(p.position, json.positions[k], `${where} point ${k} position`);
                same(p.value, json.values[k], `${where} point ${k} value`);
                assert.equal(p.side, sides[json.sides[k]], `${where} point ${k} side`);
            });
            if (kelvo.m._kelvo_influence_report) {
                assert.deepEqual(line.traffic, json.traffic ?? null, `${where}: the traffic's placements`);
            }
        }
    }
});

const refused = [
    {
        name: "position beyond its span",
        text: `{"spans": [${spanOf}], "loads": [{"kind": "point", "span": 1, "value": 10, "position": 7.5}]}`,
        item: "loads[0].position",
    },
    { name: "syntax error", text: `{"spans": [${spanOf},, ]}`, item: "" },
    { name: "number given as text", text: `{"spans": [{"length": "6x", "E": 3e7, "I": 0.004}]}`, item: "spans[0].length" },
    { name: "missing field", text: `{"spans": [{"length": 6, "E": 3e7}]}`, item: "spans[0]" },
    { name: "unknown field", text: `{"spans": [${spanOf}], "colour": "red"}`, item: "colour" },
    {
        name: "group of two categories",
        text: `{"spans": [${spanOf}], "loads": [
            {"kind": "uniform", "span": 1, "value": 1, "category": "variable", "group": "g"},
            {"kind": "uniform", "span": 1, "value": 1, "category": "permanent", "group": "g"}]}`,
        item: "loads[1].category",
    },
    {
        name: "hinge coefficients per support",
        text: `{"spans": [${spanOf}], "hinges": {"mode": "redistribution", "coefficients": [1]}}`,
        item: "hinges.coefficients",
    },
    { name: "zero sections", text: `{"spans": [${spanOf}], "sections": 0}`, item: "sections" },
    // Values that each pass the rules, results beyond a double: the model refuses the analysis.
    {
        name: "results beyond a double",
        text: `{"spans": [{"length": 1e150, "E": 1e-150, "I": 1e-150}], "loads": [{"kind": "uniform", "span": 1, "value": 1e300}]}`,
        item: "spans[0]",
    },
    {
        name: "a factored bound beyond a double",
        text: `{"spans": [${spanOf}], "loads": [{"kind": "uniform", "span": 1, "value": 10}],
            "factors": {"x": {"permanentUnfavourable": 1e308, "permanentFavourable": 1, "variable": 1}}}`,
        item: "factors.x.permanentUnfavourable",
    },
];

// A beam with actions, sets of factors, combinations of both forms and an envelope
// (tests/web/actions_beam.json), opened as the page opens a file.
const actionsPath = new URL("./actions_beam.json", import.meta.url);
const actionsFile = readFileSync(actionsPath, "utf8");
const openActions = () => beamFromFile(JSON.parse(kelvo.beamText(actionsFile, "actions_beam.json")));
// Until the beam-file reader reads actions (it refuses "actions" as a field it does not know),
// these tests are skipped, saying so.
const actionsRead = (() => {
    try {
        kelvo.beamText(actionsFile, "actions_beam.json");
        return true;
    } catch (e) {
        return !(e instanceof BeamError && e.item === "actions");
    }
})();
const withActions = { skip: !actionsRead && "the beam-file reader does not read actions yet" };

// The command's results for the editor's text, written to a file.
function commandOfText(text) {
    const path = join(mkdtempSync(join(tmpdir(), "kelvo-web-")), "beam.json");
    writeFileSync(path, text);
    return commandJson(path);
}

// The factored bounds of one set at every section and support, upper then lower.
function factoredOf(results, set) {
    const s = results.factorSets.indexOf(set);
    assert.ok(s >= 0, `${set} is listed`);
    const all = [];
    for (const q of sectionQuantities) {
        all.push(...results.sections[q].factored[s].upper, ...results.sections[q].factored[s].lower);
    }
    for (const q of supportQuantities) {
        all.push(...results.supports[q].factored[s].upper, ...results.supports[q].factored[s].lower);
    }
    return all;
}

// The editor's own text of a file with actions, before any reader: each member it edits written as
// the file gives it (a psi only for a variable action, a fixed factor left out when emptied, a
// leading rule's psi only when there is one), and what it cannot take as the file gave it.
test("the editor's text carries actions, loads' and the traffic's actions, combinations and envelopes as the file gives them", () => {
    const file = JSON.parse(actionsFile);
    file.traffic = { action: "imposed", models: [{ lane: 1 }] };
    const text = JSON.parse(beamText(beamFromFile(file)));
    for (const name of ["actions", "loads", "combinations", "envelopes", "traffic", "factors"]) {
        assert.deepEqual(text[name], file[name], name);
    }
    const beam = beamFromFile(file);
    beam.combinations[0].factors.snow = " ";
    beam.actions[0].psi0 = "0.3";
    beam.loads[0].action = "";
    beam.traffic.action = "";
    const edited = JSON.parse(beamText(beam));
    assert.deepEqual(edited.combinations[0].factors, { imposed: 1.6 });
    assert.deepEqual(edited.actions[0], { name: "dead", kind: "permanent" });
    assert.equal("action" in edited.loads[0], false);
    assert.equal("action" in edited.traffic, false);
    // Members in a form the editor cannot take go to the model as they came.
    const odd = JSON.parse(actionsFile);
    odd.combinations[0].factors = [1.5];
    odd.loads[0].action = 3;
    odd.envelopes = { STR: ["fixed"] };
    const oddText = JSON.parse(beamText(beamFromFile(odd)));
    assert.deepEqual(oddText.combinations[0].factors, [1.5]);
    assert.equal(oddText.loads[0].action, 3);
    assert.deepEqual(oddText.envelopes, { STR: ["fixed"] });
});

test("actions and combinations through the editor: listed after the sets, the file read back as written, its envelope the worst of its members", withActions, () => {
    const beam = openActions();
    assert.deepEqual(beam.actions.map((a) => [a.name, a.kind]), [["dead", "permanent"], ["imposed", "variable"], ["snow", "variable"]]);
    assert.deepEqual(beam.actions.slice(1).map((a) => [a.psi0, a.psi1, a.psi2]), [["0.7", "0.5", "0.3"], ["0.5", "0.2", "0"]]);
    assert.deepEqual(beam.loads.map((l) => l.action), ["dead", "imposed", "snow"]);
    assert.deepEqual(beam.combinations.map((c) => [c.name, c.rule]), [["fixed", "factors"], ["6.10", "leading"], ["frequent", "leading"]]);
    assert.deepEqual(beam.envelopes.map((e) => [e.name, e.combinations]), [["STR", ["fixed", "6.10"]]]);
    assert.deepEqual(Object.keys(beam.extra), [], "nothing kept aside");
    const text = beamText(beam);
    const results = kelvo.analyse(text, "actions_beam.json");
    assert.deepEqual(results.factorSets, ["plain", "fixed", "6.10", "frequent", "STR"]);
    sameResults(results, commandJson(actionsPath.pathname), "actions_beam.json via the editor");
    assert.equal(kelvo.beamText(text, "beam.json"), kelvo.beamText(actionsFile, "beam.json"), "the editor's text is the file's beam");
    // The envelope's bounds are the worst of its two combinations' at every section and support.
    const [fixed, leading, envelope] = ["fixed", "6.10", "STR"].map((set) => results.factorSets.indexOf(set));
    const records = [...sectionQuantities.map((q) => [q, results.sections[q]]), ...supportQuantities.map((q) => [`support ${q}`, results.supports[q]])];
    let governedBy = { fixed: 0, "6.10": 0 };
    for (const [q, record] of records) {
        const [a, b, e] = [fixed, leading, envelope].map((s) => record.factored[s]);
        e.upper.forEach((v, k) => {
            same(v, Math.max(a.upper[k], b.upper[k]), `STR ${q} upper ${k}`);
            same(e.lower[k], Math.min(a.lower[k], b.lower[k]), `STR ${q} lower ${k}`);
            governedBy[a.upper[k] > b.upper[k] ? "fixed" : "6.10"] += 1;
        });
    }
    // Each member governs somewhere, so that the envelope is no copy of one of them.
    assert.ok(governedBy.fixed > 0 && governedBy["6.10"] > 0, JSON.stringify(governedBy));
});

// An action's psi, a load's action, a combination's factor and a leading psi edited in the
// editor's beam: each gives the command's results for the same text, changes the sets it must and
// leaves those it cannot reach as they were.
test("an action's psi, a load's action and a combination's factor edited: the command's results, the sets they reach changed", withActions, () => {
    const cases = [
        ["snow's psi0", (b) => (b.actions[2].psi0 = "0.9"), ["6.10"], ["plain", "fixed", "frequent"]],
        ["imposed's psi1", (b) => (b.actions[1].psi1 = "0.8"), ["frequent"], ["plain", "fixed", "6.10"]],
        ["the point load's action", (b) => (b.loads[2].action = "imposed"), ["fixed"], []],
        ["a fixed factor", (b) => (b.combinations[0].factors.snow = "1.2"), ["fixed", "STR"], ["plain", "6.10", "frequent"]],
        ["the frequent combination's leading psi", (b) => (b.combinations[2].leading.psi = "psi0"), ["frequent"], ["plain", "fixed", "6.10", "STR"]],
        ["the rule of a combination", (b) => (b.combinations[1].rule = "factors"), ["6.10"], ["plain", "fixed", "frequent"]],
    ];
    const original = kelvo.analyse(beamText(openActions()), "beam.json");
    for (const [name, edit, changed, kept] of cases) {
        const beam = openActions();
        edit(beam);
        const text = beamText(beam);
        const results = kelvo.analyse(text, "beam.json");
        sameResults(results, commandOfText(text), name);
        for (const set of changed) {
            assert.notDeepEqual(factoredOf(results, set), factoredOf(original, set), `${name}: ${set} changes`);
        }
        for (const set of kept) {
            assert.deepEqual(factoredOf(results, set), factoredOf(original, set), `${name}: ${set} stays`);
        }
    }
});

// The traffic's action chosen in the traffic editor: another variable action gives the command's
// results for the same text and changes the combinations that treat the two apart; emptied, the
// traffic is the action "traffic", which this beam lists, so the results are the file's.
test("the traffic's action through the editor: the command's results; emptied, the action named traffic", () => {
    const file = "combinations/bridge_deck_temperature.json";
    assert.ok(exampleFiles.includes(file));
    const open = () => beamFromFile(JSON.parse(kelvo.beamText(readFileSync(join(examples, file), "utf8"), file)));
    const original = kelvo.analyse(beamText(open()), file);
    const beam = open();
    assert.equal(beam.traffic.action, "traffic");
    beam.traffic.action = "temperature";
    const text = beamText(beam);
    const results = kelvo.analyse(text, file);
    sameResults(results, commandOfText(text), `${file}, the traffic as temperature`);
    assert.notDeepEqual(factoredOf(results, "traffic leading"), factoredOf(original, "traffic leading"));
    beam.traffic.action = "";
    assert.equal("action" in JSON.parse(beamText(beam)).traffic, false);
    sameResults(kelvo.analyse(beamText(beam), file), commandJson(join(examples, file)), `${file}, the traffic's action left out`);
});

// Fixed factors act linearly: the bounds with snow's factor at 1.2 less those at 0.5 are 0.7/0.5
// of those at 0.5 less those without a factor on snow (an empty box, left out of the file: 0).
test("a combination's fixed factor: its bounds linear in the factor, an empty factor none", withActions, () => {
    const at = (factor) => {
        const beam = openActions();
        beam.combinations[0].factors.snow = factor;
        const text = beamText(beam);
        assert.equal("snow" in JSON.parse(text).combinations[0].factors, factor.trim() !== "");
        return factoredOf(kelvo.analyse(text, "beam.json"), "fixed");
    };
    const [none, zero, base, more] = [" ", "0", "0.5", "1.2"].map(at);
    assert.deepEqual(none, zero, "an empty factor is 0");
    const scale = Math.max(...base.map(Math.abs));
    base.forEach((v, k) => {
        const expected = (v - none[k]) * (0.7 / 0.5);
        assert.ok(Math.abs(more[k] - v - expected) <= 1e-9 * scale, `value ${k}: ${more[k] - v} against ${expected}`);
    });
});

// The leading action the module names for each factored bound of the leading rule "6.10"
// (1.5 on the leading action, 1.5 psi0 on the other) against the two choices written out as fixed
// factors and added through the editor: where one choice gives the bound and the other falls
// short, the leading action is the one that leads in it; an envelope's governing combination is
// the member whose bound it takes. Skipped while the module does not name leading actions.
test("the leading action of each factored bound: the choice of leading action that gives it, written out as fixed factors", { skip: (!actionsRead || !kelvo.hasLeading()) && "the module does not name leading actions yet" }, () => {
    const beam = openActions();
    const psi0 = Object.fromEntries(beam.actions.map((a) => [a.name, Number(a.psi0)]));
    for (const lead of ["imposed", "snow"]) {
        const c = emptyCombination(`${lead} leads`);
        Object.assign(c, { rule: "factors", factors: Object.fromEntries(["imposed", "snow"].map((a) => [a, String(a === lead ? 1.5 : 1.5 * psi0[a])])) });
        beam.combinations.push(c);
    }
    const results = kelvo.analyse(beamText(beam), "beam.json");
    assert.deepEqual(results.actions, ["dead", "imposed", "snow"]);
    const [rule, imposedLeads, snowLeads, fixed, envelope] = ["6.10", "imposed leads", "snow leads", "fixed", "STR"].map((n) => results.factorSets.indexOf(n));
    const records = [...sectionQuantities.map((q) => results.sections[q]), ...supportQuantities.map((q) => results.supports[q])];
    const seen = { imposed: 0, snow: 0 };
    for (const record of records) {
        const f = record.factored;
        for (const [side, pick] of [["Upper", Math.max], ["Lower", Math.min]]) {
            const key = side.toLowerCase();
            f[rule][key].forEach((v, k) => {
                // The rule sums its parts in another order than the fixed factors: equal to a
                // rounding, and a choice told apart only where the two differ by more.
                const [a, b] = [f[imposedLeads][key][k], f[snowLeads][key][k]];
                const close = (x, y) => Math.abs(x - y) <= 1e-12 * Math.max(1, Math.abs(x), Math.abs(y));
                assert.ok(close(v, pick(a, b)), `6.10 ${key} ${k}: ${v}, the worse choice ${pick(a, b)}`);
                const leading = results.actions[f[rule][`leading${side}`][k]] ?? null;
                if (!close(a, b)) {
                    const expected = pick(a, b) === a ? "imposed" : "snow";
                    assert.equal(leading, expected, `6.10 ${key} ${k}: ${a} with imposed leading, ${b} with snow`);
                    seen[expected] += 1;
                }
                // Fixed factors name no leading action; a set of the file is no envelope.
                assert.equal(f[fixed][`leading${side}`][k], -1);
                assert.equal(f[rule][`governing${side}`][k], -1);
                // The envelope's governing member gives its bound.
                const governing = results.factorSets[f[envelope][`governing${side}`][k]];
                assert.ok(["fixed", "6.10"].includes(governing), `STR ${key} ${k}: governed by ${governing}`);
                same(f[envelope][key][k], f[governing === "fixed" ? fixed : rule][key][k], `STR ${key} ${k}`);
            });
        }
    }
    assert.ok(seen.imposed > 0 && seen.snow > 0, `each action leads somewhere: ${JSON.stringify(seen)}`);
});

// Refusals of actions, loads' actions, combinations and envelopes through the editor's text: the
// command's message, and the item naming the field as the beam file writes it.
test("the actions' and combinations' refusals through the editor name the field as the command does", withActions, () => {
    const cases = [
        ["a psi above 1", (b) => (b.actions[1].psi0 = "1.5"), "actions[1].psi0"],
        ["a psi as text", (b) => (b.actions[2].psi2 = "none"), "actions[2].psi2"],
        ["a load's unknown action", (b) => (b.loads[1].action = "wind"), "loads[1].action"],
        ["a load without an action", (b) => (b.loads[0].action = ""), "loads[0]"],
        ["two actions of one name", (b) => (b.actions[2].name = "imposed"), "actions[2]"],
        ["a factor on an unknown action", (b) => (b.combinations[0].factors.wind = "1"), "combinations[0].factors.wind"],
        ["a permanent factor below zero", (b) => (b.combinations[1].permanent.unfavourable = "-1"), "combinations[1].permanent.unfavourable"],
        ["an envelope of an unknown combination", (b) => (b.envelopes[0].combinations[1] = "6.10b"), "envelopes[0].combinations"],
        ["a combination named as a set", (b) => (b.combinations[2].name = "plain"), "combinations[2]"],
    ];
    for (const [name, edit, item] of cases) {
        const beam = openActions();
        edit(beam);
        const text = beamText(beam);
        const path = join(mkdtempSync(join(tmpdir(), "kelvo-web-")), "beam.json");
        writeFileSync(path, text);
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${name}: the command refuses it`);
        let caught;
        try {
            kelvo.analyse(text, path);
        } catch (e) {
            caught = e;
        }
        assert.ok(caught instanceof BeamError, `${name}: refused`);
        assert.equal(caught.message, run.stderr.trim().replace(/^kelvo: /, ""), `${name}: the command's message`);
        assert.ok(caught.item.startsWith(item), `${name}: item ${caught.item}, expected ${item}`);
    }
});

test("a refused beam: the command's message, with the field as item and the rule", () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    for (const c of refused) {
        const path = join(folder, "beam.json");
        writeFileSync(path, c.text);
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${c.name}: command's status`);
        const expected = run.stderr.trim().replace(/^kelvo: /, "");
        let caught;
        try {
            kelvo.analyse(c.text, path);
        } catch (e) {
            caught = e;
        }
        assert.ok(caught instanceof BeamError, `${c.name}: refused`);
        assert.equal(caught.message, expected, `${c.name}: message`);
        assert.ok(caught.item.startsWith(c.item), `${c.name}: item ${caught.item}`);
        assert.equal(caught.message.endsWith(caught.rule), true, `${c.name}: rule`);
    }
});

test("models are freed: thousands of analyses leave the module's memory as it was", () => {
    const text = readFileSync(join(examples, "bridge_deck.json"), "utf8");
    kelvo.analyse(text);
    const before = kelvo.m.HEAPU8.length;
    for (let i = 0; i < 3000; ++i) {
        kelvo.analyse(text);
        assert.throws(() => kelvo.analyse(text.replace('"sections": 12', '"sections": 0')), BeamError);
    }
    assert.equal(kelvo.m.HEAPU8.length, before);
});
