// The page: a beam editor whose every edit is written as a beam file and handed to the model
// (the WebAssembly build of its C interface), the drawings and tables of the results, files in
// and out. The model reads, checks and analyses; the page shows what it answers: the envelopes
// of an accepted beam, or its message beside the field it names, while the drawings keep the last
// beam it accepted.

import { BeamError, loadKelvo } from "./kelvo.js";
import { beamFromFile, beamText, emptyLoad, loadFields, loadKinds } from "./beam_text.js";
import { numberText, reportedExtremes, resultsCsv, sectionIndex } from "./results.js";
import { beamSvg, diagramsSvg, display, legendSvg, unitsOf, width } from "./draw.js";

const $ = (id) => document.getElementById(id);

const page = {
    kelvo: null,
    beam: null, // the editor's beam (beam_text.js), numbers as typed
    name: "beam.json",
    valid: null, // the last accepted beam: {results, file (its parsed JSON), text}
    refused: null, // the BeamError of the editor's beam, when the model refuses it
    cursor: null, // the section read off the diagrams: {span, i}
    diagram: null,
    timings: [], // milliseconds per analysis and redraw
    updates: 0,
};
window.kelvoPage = page;
// The editor's beam as the text handed to the model, numbers as typed.
page.beamText = () => beamText(page.beam);
// The beam file that Save writes: the model's writer's text of the editor's beam (every field
// the model reads, defaults included), or, for a beam the model refuses, the editor's text as
// typed, so that the work is kept and opening it again shows the same message.
page.savedFile = () => {
    const text = beamText(page.beam);
    try {
        return { text: page.kelvo.beamText(text, page.name), refused: null };
    } catch (error) {
        if (!(error instanceof BeamError)) {
            throw error;
        }
        return { text, refused: error };
    }
};

function el(tag, attributes = {}, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes)) {
        if (v === undefined || v === null || v === false) {
            continue;
        }
        if (k.startsWith("on")) {
            e.addEventListener(k.slice(2), v);
        } else if (k === "value") {
            e.value = v;
        } else {
            e.setAttribute(k, v === true ? "" : v);
        }
    }
    for (const c of children) {
        if (c !== null && c !== undefined) {
            e.append(c);
        }
    }
    return e;
}

function newBeam() {
    return beamFromFile({
        title: "New beam",
        units: { length: "m", force: "kN" },
        spans: [{ length: 6, E: 3.0e7, I: 0.004 }],
        sections: 12,
    });
}

// ---- The editor ------------------------------------------------------------------------------

let fieldCount = 0;

// A text input for one value of the beam. item: the field as the beam file and the model's
// messages name it; set: stores the typed text in the editor's beam.
function input(label, item, value, set, { disabled = false, numeric = true, visibleLabel = false, placeholder } = {}) {
    const id = `field-${++fieldCount}`;
    const box = el("input", {
        id,
        type: "text",
        inputmode: numeric ? "decimal" : undefined,
        spellcheck: "false",
        "data-item": item,
        "aria-label": visibleLabel ? undefined : label,
        placeholder,
        disabled,
        value: disabled ? "" : value,
        oninput: (event) => {
            set(event.target.value);
            update();
        },
    });
    if (!visibleLabel) {
        return box;
    }
    return el("div", { class: "field" }, el("label", { for: id }, label), box);
}

function select(label, item, value, options, set, { visibleLabel = false } = {}) {
    const id = `field-${++fieldCount}`;
    const box = el(
        "select",
        {
            id,
            "data-item": item,
            "aria-label": visibleLabel ? undefined : label,
            onchange: (event) => {
                set(event.target.value);
                renderEditor();
                update();
            },
        },
        ...options.map(([v, text]) => el("option", { value: v, selected: v === value }, text)),
    );
    if (!visibleLabel) {
        return box;
    }
    return el("div", { class: "field" }, el("label", { for: id }, label), box);
}

function button(text, action, attributes = {}) {
    return el("button", { type: "button", ...attributes, onclick: action }, text);
}

function table(caption, head, rows) {
    return el("div", { class: "table-scroll" }, el(
        "table",
        { class: "editor-table" },
        el("caption", {}, caption),
        el("thead", {}, el("tr", {}, ...head.map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...rows),
    ));
}

function unitSuffix(unit) {
    return unit ? ` (${unit})` : "";
}

// Structural edits (a span, a load or a set added or removed) rebuild the editor, then focus the
// control that the keyboard user needs next.
function structural(change, focusItem) {
    change();
    renderEditor();
    update();
    const target = focusItem && document.querySelector(`[data-item="${CSS.escape(focusItem)}"]`);
    (target || $("editor").querySelector("input, select"))?.focus();
}

function renderEditor() {
    const b = page.beam;
    const u = unitsOf(b.units);
    const form = $("editor");
    form.replaceChildren();
    fieldCount = 0;

    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Beam"),
            el("div", { "data-item": "" }),
            input("Title", "title", b.title, (v) => (b.title = v), { numeric: false, visibleLabel: true }),
            el(
                "div",
                { class: "row" },
                input("Length unit", "units.length", b.units.length, (v) => (b.units.length = v), { numeric: false, visibleLabel: true }),
                input("Force unit", "units.force", b.units.force, (v) => (b.units.force = v), { numeric: false, visibleLabel: true }),
                input("Intervals per span", "sections", b.sections, (v) => (b.sections = v), { visibleLabel: true }),
            ),
        ),
    );

    const spanRows = b.spans.map((s, i) =>
        el(
            "tr",
            {},
            el("th", { scope: "row" }, String(i + 1)),
            el("td", {}, input(`Span ${i + 1} length${unitSuffix(u.length)}`, `spans[${i}].length`, s.length, (v) => (s.length = v))),
            el("td", {}, input(`Span ${i + 1} E`, `spans[${i}].E`, s.E, (v) => (s.E = v))),
            el("td", {}, input(`Span ${i + 1} I`, `spans[${i}].I`, s.I, (v) => (s.I = v))),
            el(
                "td",
                {},
                button("Remove", () => structural(() => {
                    b.spans.splice(i, 1);
                    b.supports.splice(i + 1, 1);
                }, "add-span"), { "aria-label": `Remove span ${i + 1}`, disabled: b.spans.length === 1 }),
            ),
        ),
    );
    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Spans"),
            table("Spans: length, modulus of elasticity E, second moment of area I", ["Span", `Length${unitSuffix(u.length)}`, `E${unitSuffix(u.force && u.length ? `${u.force}/${u.length}²` : "")}`, `I${unitSuffix(u.length ? `${u.length}⁴` : "")}`, ""], spanRows),
            button("Add span", () => structural(() => {
                const last = b.spans[b.spans.length - 1] ?? { length: "6", E: "3e7", I: "0.004" };
                b.spans.push({ ...last });
                b.supports.push({ flexibility: "0", hinge: "1" });
            }, `spans[${b.spans.length}].length`), { "data-item": "add-span" }),
        ),
    );

    const hingesOn = b.hinges.mode !== "none";
    const supportRows = b.supports.map((s, j) =>
        el(
            "tr",
            {},
            el("th", { scope: "row" }, String(j)),
            el("td", {}, input(`Support ${j} flexibility${unitSuffix(u.force && u.length ? `${u.length}/${u.force}` : "")}`, `supports[${j}].flexibility`, s.flexibility, (v) => (s.flexibility = v))),
            el("td", {}, input(`Support ${j} hinge coefficient`, `hinges.coefficients[${j}]`, s.hinge, (v) => (s.hinge = v), { disabled: !hingesOn })),
        ),
    );
    const endControls = (side, label) => {
        const end = b.ends[side];
        return el(
            "div",
            { class: "row" },
            select(`${label} end`, `ends.${side}`, end.type, [["pinned", "pinned"], ["fixed", "fixed"], ["flexibility", "elastic (flexibility)"]], (v) => {
                end.type = v;
                if (v === "flexibility" && end.flexibility === "") {
                    end.flexibility = "0";
                }
            }, { visibleLabel: true }),
            input(`${label} end rotational flexibility`, `ends.${side}.flexibility`, end.flexibility, (v) => (end.flexibility = v), { disabled: end.type !== "flexibility", visibleLabel: true }),
        );
    };
    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Supports, end restraints and plastic hinges"),
            endControls("left", "Left"),
            endControls("right", "Right"),
            select("Plastic hinges", "hinges.mode", b.hinges.mode, [["none", "none"], ["redistribution", "redistribution (factor on the permanent support moment)"], ["capacity", "capacity (hogging moment carried, 0 or less)"]], (v) => (b.hinges.mode = v), { visibleLabel: true }),
            table("Supports: flexibility (settlement per unit reaction) and hinge coefficient", ["Support", "Flexibility", "Hinge coefficient"], supportRows),
        ),
    );

    const loadRows = b.loads.map((load, i) => {
        const fields = loadFields[load.kind];
        const where = load.kind === "settlement" ? "support" : "span";
        const valueKey = load.kind === "linear" ? "start" : "value";
        const valueUnit = { uniform: u.distributed, point: u.force, couple: u.moment, linear: u.distributed, settlement: u.length }[load.kind];
        const cell = (key, label) =>
            el("td", {}, input(`Load ${i + 1} ${label}`, `loads[${i}].${key}`, load[key], (v) => (load[key] = v), { disabled: !fields.includes(key) }));
        return el(
            "tr",
            {},
            el("th", { scope: "row" }, String(i + 1)),
            el("td", {}, select(`Load ${i + 1} kind`, `loads[${i}].kind`, load.kind, loadKinds.map((k) => [k, k]), (v) => (load.kind = v))),
            cell(where, where === "span" ? "span (number or all)" : "support"),
            el("td", {}, input(`Load ${i + 1} ${valueKey}${unitSuffix(valueUnit)}`, `loads[${i}].${valueKey}`, load[valueKey], (v) => (load[valueKey] = v))),
            cell("end", `end${unitSuffix(u.distributed)}`),
            cell("position", `position${unitSuffix(u.length)}`),
            cell("length", `length${unitSuffix(u.length)}`),
            el("td", {}, select(`Load ${i + 1} category`, `loads[${i}].category`, load.category, [["permanent", "permanent"], ["variable", "variable"]], (v) => (load.category = v))),
            el("td", {}, input(`Load ${i + 1} group`, `loads[${i}].group`, load.group, (v) => (load.group = v), { numeric: false })),
            el("td", {}, button("Remove", () => structural(() => b.loads.splice(i, 1), "add-load"), { "aria-label": `Remove load ${i + 1}` })),
        );
    });
    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Loads"),
            table("Loads: positive downward (couples clockwise); positions from the left support of the span", ["Load", "Kind", "Span / support", "Value / start", "End", "Position", "Length", "Category", "Group", ""], loadRows),
            button("Add load", () => structural(() => b.loads.push(emptyLoad()), `loads[${b.loads.length}].kind`), { "data-item": "add-load" }),
        ),
    );

    const setRows = b.factors.map((f, i) =>
        el(
            "tr",
            {},
            el("td", {}, input(`Factor set ${i + 1} name`, `factors[${i}]`, f.name, (v) => (f.name = v), { numeric: false })),
            el("td", {}, input(`Factor set ${i + 1} permanent unfavourable`, `factors[${i}].permanentUnfavourable`, f.permanentUnfavourable, (v) => (f.permanentUnfavourable = v))),
            el("td", {}, input(`Factor set ${i + 1} permanent favourable`, `factors[${i}].permanentFavourable`, f.permanentFavourable, (v) => (f.permanentFavourable = v))),
            el("td", {}, input(`Factor set ${i + 1} variable`, `factors[${i}].variable`, f.variable, (v) => (f.variable = v))),
            el("td", {}, input(`Factor set ${i + 1} traffic (empty: the variable factor)`, `factors[${i}].traffic`, f.traffic, (v) => (f.traffic = v), { placeholder: "variable" })),
            el("td", {}, button("Remove", () => structural(() => b.factors.splice(i, 1), "add-set"), { "aria-label": `Remove factor set ${i + 1}` })),
        ),
    );
    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Sets of partial factors"),
            table("Partial factors of each set", ["Name", "Permanent, unfavourable", "Permanent, favourable", "Variable", "Traffic", ""], setRows),
            el("p", { class: "hint" }, "A set whose traffic factor is empty applies its variable factor to the traffic."),
            button("Add set", () => structural(() => b.factors.push({ name: `set ${b.factors.length + 1}`, permanentUnfavourable: "1.35", permanentFavourable: "1", variable: "1.5", traffic: "" }), `factors[${b.factors.length}]`), { "data-item": "add-set" }),
        ),
    );

    // Fields of the file that the editor does not edit (the traffic's load models) travel with the
    // beam; a message about one of them lands beside its name.
    const kept = Object.keys(b.extra);
    if (kept.length) {
        form.append(
            el(
                "fieldset",
                {},
                el("legend", {}, "Other fields"),
                el("p", {}, "Kept from the file as they are, and saved with the beam:"),
                el("ul", {}, ...kept.map((name) => el("li", { "data-item": name }, name))),
            ),
        );
    }
}

// ---- Analysis and errors -----------------------------------------------------------------------

// The editor's element of a field the model names: the field itself, or the first field inside
// it (a missing field names its object), or the nearest enclosing field. Sets of factors are
// named by their names in the file and by their index in the editor.
function elementOfItem(item) {
    let name = item;
    // A name that is not plain ("ULS.1") is quoted in brackets: factors["ULS.1"].variable.
    for (const [index, f] of page.beam.factors.entries()) {
        const prefix = [`factors.${f.name}`, `factors[${JSON.stringify(f.name)}]`].find(
            (p) => name === p || name.startsWith(`${p}.`),
        );
        if (prefix) {
            name = `factors[${index}]${name.slice(prefix.length)}`;
            break;
        }
    }
    const all = [...document.querySelectorAll("#editor [data-item]")];
    while (name !== "") {
        const exact = all.find((e) => e.dataset.item === name && !e.disabled);
        if (exact) {
            return exact;
        }
        const inside = all.find((e) => (e.dataset.item.startsWith(`${name}.`) || e.dataset.item.startsWith(`${name}[`)) && !e.disabled);
        if (inside) {
            return inside;
        }
        const outer = name.replace(/(\.[^.[\]]*|\[[0-9]+\])$/, "");
        if (outer === name) {
            break;
        }
        name = outer;
    }
    return document.querySelector('#editor [data-item=""]');
}

function clearErrors() {
    for (const e of document.querySelectorAll("#editor .field-error")) {
        e.remove();
    }
    for (const e of document.querySelectorAll("#editor [aria-invalid]")) {
        e.removeAttribute("aria-invalid");
        e.removeAttribute("aria-describedby");
    }
}

function showError(error) {
    const target = elementOfItem(error.item);
    const text = error.item ? `${error.item}: ${error.rule}` : error.message;
    const note = el("p", { class: "field-error", id: "field-error", role: "alert" }, text);
    if (target && target.matches("input, select")) {
        target.setAttribute("aria-invalid", "true");
        target.setAttribute("aria-describedby", "field-error");
        (target.closest("td, .field") ?? target).append(note);
    } else if (target) {
        target.append(note);
    }
}

// Analyses the editor's beam. An accepted beam replaces the results; a refused one leaves the
// last accepted results on the page, marked as such, and its message beside the field.
function update() {
    const start = performance.now();
    const text = beamText(page.beam);
    clearErrors();
    try {
        // The model refuses results that are not finite numbers, naming the field.
        const results = page.kelvo.analyse(text, page.name);
        page.valid = { results, file: JSON.parse(text), text };
        page.refused = null;
        renderResults();
    } catch (error) {
        if (!(error instanceof BeamError)) {
            throw error;
        }
        page.refused = error;
        showError(error);
    }
    renderStale();
    page.updates += 1;
    page.timings.push(performance.now() - start);
}

function renderStale() {
    const banner = $("stale");
    const shown = $("results").querySelectorAll(".result-part");
    if (!page.refused) {
        banner.hidden = true;
        banner.textContent = "";
        $("results").classList.remove("is-stale");
        return;
    }
    banner.hidden = false;
    banner.textContent = page.valid
        ? `The model refuses this beam (${page.refused.message}). The drawings and tables show the last beam it accepted.`
        : `The model refuses this beam (${page.refused.message}). No results until it is mended.`;
    $("results").classList.add("is-stale");
    if (!page.valid) {
        for (const e of shown) {
            e.replaceChildren();
        }
    }
}

// ---- Results -----------------------------------------------------------------------------------

function factorSetIndex() {
    const v = $("factor-set").value;
    return v === "" ? null : Number(v);
}

function renderFactorSets(names) {
    const box = $("factor-set");
    const previous = box.selectedOptions[0]?.textContent;
    box.replaceChildren(el("option", { value: "" }, "none"), ...names.map((n, i) => el("option", { value: String(i) }, n)));
    const keep = names.indexOf(previous);
    box.value = keep >= 0 ? String(keep) : names.length ? "0" : "";
}

function valueCell(v, scale, attributes = {}) {
    return el("td", { "data-value": numberText(v), title: numberText(v), ...attributes }, display(v, scale));
}

function renderResults() {
    const { results, file } = page.valid;
    const u = unitsOf(page.valid.file.units ?? {});
    renderFactorSets(results.factorSets);
    const set = factorSetIndex();
    const beam = beamSvg(file, file.units ?? {});
    $("beam-drawing").innerHTML = beam.svg;
    page.diagram = diagramsSvg(results, set, file.units ?? {});
    $("diagrams").innerHTML = page.diagram.svg;
    const bounds = ["upper", "lower", "permanent", ...(set === null ? [] : ["factoredUpper", "factoredLower"])];
    $("legend").innerHTML = legendSvg(bounds);
    if (page.cursor && page.cursor.span > results.spans) {
        page.cursor = null;
    }
    if (page.cursor) {
        page.cursor.i = Math.min(page.cursor.i, results.intervals);
    }
    renderCursor();

    const unitOf = { moment: u.moment, shear: u.force, deflection: u.length };
    const extremes = $("extremes");
    const rows = [];
    for (let s = 1; s <= results.spans; ++s) {
        for (const q of ["moment", "shear", "deflection"]) {
            const e = reportedExtremes(results, s, q);
            const scale = Math.max(Math.abs(e.maximum), Math.abs(e.minimum));
            const at = { "data-span": s, "data-quantity": q };
            rows.push(
                el(
                    "tr",
                    {},
                    el("th", { scope: "row" }, String(s)),
                    el("td", {}, `${q}${unitSuffix(unitOf[q])}`),
                    valueCell(e.maximum, scale, { ...at, "data-extreme": "maximum" }),
                    valueCell(e.maximumAt, 0, { ...at, "data-extreme": "maximumAt" }),
                    valueCell(e.minimum, scale, { ...at, "data-extreme": "minimum" }),
                    valueCell(e.minimumAt, 0, { ...at, "data-extreme": "minimumAt" }),
                ),
            );
        }
    }
    extremes.replaceChildren(
        el("caption", {}, "Largest upper bound and smallest lower bound over each whole span, between the sections too, with their abscissae from the left support of the span"),
        el("thead", {}, el("tr", {}, ...["Span", "Quantity", "Maximum", `at x${unitSuffix(u.length)}`, "Minimum", `at x${unitSuffix(u.length)}`].map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...rows),
    );

    const supportUnit = { reaction: u.force, moment: u.moment, settlement: u.length };
    const boundNames = ["permanent", "lower", "upper"];
    const head = ["Support", `Position${unitSuffix(u.length)}`, "Quantity", ...boundNames];
    if (set !== null) {
        head.push(`${results.factorSets[set]} lower`, `${results.factorSets[set]} upper`);
    }
    const supportRows = [];
    for (let j = 0; j <= results.spans; ++j) {
        for (const q of ["reaction", "moment", "settlement"]) {
            const r = results.supports[q];
            const all = [...r.permanent, ...r.lower, ...r.upper];
            const scale = Math.max(...all.map(Math.abs));
            const at = { "data-support": j, "data-quantity": q };
            const cells = boundNames.map((b) => valueCell(r[b][j], scale, { ...at, "data-bound": b }));
            if (set !== null) {
                cells.push(valueCell(r.factored[set].lower[j], scale, { ...at, "data-bound": "factoredLower" }));
                cells.push(valueCell(r.factored[set].upper[j], scale, { ...at, "data-bound": "factoredUpper" }));
            }
            supportRows.push(
                el(
                    "tr",
                    {},
                    el("th", { scope: "row" }, String(j)),
                    valueCell(results.supports.position[j], 0),
                    el("td", {}, `${q}${unitSuffix(supportUnit[q])}`),
                    ...cells,
                ),
            );
        }
    }
    $("supports-results").replaceChildren(
        el("caption", {}, "Reactions (upward), support moments (sagging positive) and settlements (downward) at each support"),
        el("thead", {}, el("tr", {}, ...head.map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...supportRows),
    );
}

// The reading cursor: the section nearest to the pointer or moved by the arrow keys, with every
// bound of every quantity there.
function renderCursor() {
    const readout = $("readout");
    const cursor = $("diagrams").querySelector("#cursor");
    if (!page.valid || !page.cursor || !cursor) {
        readout.replaceChildren(el("p", { class: "hint" }, "Point at a diagram, or focus it and use the arrow keys, to read the values at a section."));
        return;
    }
    const { results } = page.valid;
    const { span, i } = page.cursor;
    const k = sectionIndex(results, span, i);
    const x = results.sections.x[k];
    const px = page.diagram.X(results.supports.position[span - 1] + x);
    cursor.setAttribute("x1", px);
    cursor.setAttribute("x2", px);
    cursor.setAttribute("visibility", "visible");
    const u = unitsOf(page.valid.file.units ?? {});
    const set = factorSetIndex();
    const bounds = [["permanent", "permanent"], ["lower", "lower"], ["upper", "upper"]];
    if (set !== null) {
        bounds.push(["factoredLower", `${results.factorSets[set]} lower`], ["factoredUpper", `${results.factorSets[set]} upper`]);
    }
    const quantities = [
        ["momentLeft", `moment x-${unitSuffix(u.moment)}`],
        ["momentRight", `moment x+${unitSuffix(u.moment)}`],
        ["shearLeft", `shear x-${unitSuffix(u.force)}`],
        ["shearRight", `shear x+${unitSuffix(u.force)}`],
        ["deflection", `deflection${unitSuffix(u.length)}`],
    ];
    const valueOf = (q, b) =>
        b === "factoredLower" ? results.sections[q].factored[set].lower[k] : b === "factoredUpper" ? results.sections[q].factored[set].upper[k] : results.sections[q][b][k];
    readout.replaceChildren(
        el(
            "table",
            {},
            el("caption", {}, `Span ${span}, section ${i}, x = ${display(x)}${u.length ? ` ${u.length}` : ""} from its left support`),
            el("thead", {}, el("tr", {}, el("th", { scope: "col" }, "Bound"), ...quantities.map(([, h]) => el("th", { scope: "col" }, h)))),
            el(
                "tbody",
                {},
                ...bounds.map(([b, label]) =>
                    el("tr", {}, el("th", { scope: "row" }, label), ...quantities.map(([q]) => valueCell(valueOf(q, b), Math.max(...results.sections[q].upper.map(Math.abs), ...results.sections[q].lower.map(Math.abs)), { "data-quantity": q, "data-bound": b }))),
                ),
            ),
        ),
    );
}

// The section nearest to an abscissa along the whole beam.
function nearestSection(position) {
    const { results } = page.valid;
    const p = results.supports.position;
    let span = 1;
    while (span < results.spans && position > p[span]) {
        ++span;
    }
    const length = p[span] - p[span - 1];
    const i = Math.round(((position - p[span - 1]) / length) * results.intervals);
    return { span, i: Math.max(0, Math.min(results.intervals, i)) };
}

function moveCursor(step) {
    const { results } = page.valid;
    const per = results.intervals + 1;
    const current = page.cursor ? (page.cursor.span - 1) * per + page.cursor.i : -1;
    const next = Math.max(0, Math.min(results.spans * per - 1, step === Infinity ? results.spans * per - 1 : step === -Infinity ? 0 : current + step));
    page.cursor = { span: Math.floor(next / per) + 1, i: next % per };
    renderCursor();
}

// ---- Files -------------------------------------------------------------------------------------

function download(name, type, text) {
    const url = URL.createObjectURL(new Blob([text], { type }));
    const a = el("a", { href: url, download: name });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function fileMessage(text) {
    const box = $("file-message");
    box.hidden = !text;
    box.textContent = text ?? "";
}

function baseName(name) {
    return name.replace(/\.json$/i, "");
}

// Opens the text of a beam file: the model reads it, and the editor takes the beam as the model
// writes it back. A file the model refuses still goes into the editor as far as it parses, so
// that the message lands beside its field; text that is not JSON leaves the editor as it was.
function openText(text, name) {
    let beam;
    try {
        beam = beamFromFile(JSON.parse(page.kelvo.beamText(text, name)));
    } catch (error) {
        if (!(error instanceof BeamError)) {
            throw error;
        }
        let parsed;
        try {
            parsed = JSON.parse(text);
        } catch {
            fileMessage(error.message);
            return false;
        }
        beam = beamFromFile(parsed);
    }
    fileMessage(null);
    page.name = name;
    page.beam = beam;
    page.cursor = null;
    renderEditor();
    update();
    return true;
}

async function openExample(file) {
    // file: its path under examples/ ("traffic/bridge_deck_traffic.json"); the beam takes the
    // file's own name.
    const response = await fetch(`examples/${file.split("/").map(encodeURIComponent).join("/")}`);
    openText(await response.text(), file.split("/").at(-1));
}

function exportSvg() {
    const beam = $("beam-drawing").innerHTML;
    const legend = $("legend").innerHTML;
    const diagrams = $("diagrams").innerHTML;
    const heightOf = (svg) => Number(/height="([0-9.]+)"/.exec(svg)?.[1] ?? 0);
    const h1 = heightOf(beam);
    const h2 = heightOf(legend);
    const h3 = heightOf(diagrams);
    const title = page.valid.file.title ?? "";
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${h1 + h2 + h3 + 24}" viewBox="0 0 ${width} ${h1 + h2 + h3 + 24}"><rect width="100%" height="100%" fill="#fff"/><text x="10" y="16" font-family="sans-serif" font-size="13" font-weight="bold">${title.replace(/[&<>]/g, "")}</text><g transform="translate(0 24)">${beam}</g><g transform="translate(0 ${h1 + 24})">${legend}</g><g transform="translate(0 ${h1 + h2 + 24})">${diagrams.replace('visibility="visible"', 'visibility="hidden"')}</g></svg>\n`;
    download(`${baseName(page.name)}.svg`, "image/svg+xml", svg);
}

// ---- Start -------------------------------------------------------------------------------------

async function start() {
    page.kelvo = await loadKelvo();
    $("loading")?.remove();
    $("new").addEventListener("click", () => {
        page.name = "beam.json";
        page.beam = newBeam();
        page.cursor = null;
        fileMessage(null);
        renderEditor();
        update();
        $("editor").querySelector("input")?.focus();
    });
    $("open").addEventListener("click", () => $("open-file").click());
    $("open-file").addEventListener("change", async (event) => {
        const file = event.target.files[0];
        if (file) {
            openText(await file.text(), file.name);
        }
        event.target.value = "";
    });
    $("save").addEventListener("click", () => {
        const { text, refused } = page.savedFile();
        fileMessage(refused ? `Saved as typed: the model refuses this beam (${refused.message}).` : null);
        download(page.name.endsWith(".json") ? page.name : `${page.name}.json`, "application/json", text);
    });
    $("export-csv").addEventListener("click", () => page.valid && download(`${baseName(page.name)}.csv`, "text/csv", resultsCsv(page.valid.results)));
    $("export-svg").addEventListener("click", () => page.valid && exportSvg());
    $("factor-set").addEventListener("change", () => page.valid && renderResults());
    $("example").addEventListener("change", (event) => event.target.value && openExample(event.target.value));

    const diagrams = $("diagrams");
    diagrams.addEventListener("pointermove", (event) => {
        if (!page.valid || !page.diagram) {
            return;
        }
        const svg = diagrams.querySelector("svg");
        const box = svg.getBoundingClientRect();
        const px = ((event.clientX - box.left) / box.width) * width;
        page.cursor = nearestSection(page.diagram.fromPixel(px));
        renderCursor();
    });
    diagrams.addEventListener("keydown", (event) => {
        const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
        if (page.valid && event.key in steps) {
            event.preventDefault();
            moveCursor(steps[event.key]);
        }
    });

    const list = await (await fetch("examples/index.json")).json();
    for (const { file, title } of list) {
        $("example").append(el("option", { value: file }, title));
    }
    const first = list.find((e) => e.file === "bridge_deck.json") ?? list[0];
    if (first) {
        $("example").value = first.file;
        await openExample(first.file);
    } else {
        page.beam = newBeam();
        renderEditor();
        update();
    }
    document.body.dataset.ready = "true";
}

start().catch((error) => {
    document.body.dataset.ready = "failed";
    fileMessage(`The page could not start: ${error.message ?? error}`);
});
