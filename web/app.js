// The page: a beam editor whose every edit is written as a beam file and handed to the model
// (the WebAssembly build of its C interface), the drawings and tables of the results, files in
// and out. The model reads, checks and analyses; the page shows what it answers: the envelopes
// of an accepted beam, or its message beside the field it names, while the drawings keep the last
// beam it accepted.

import { BeamError, loadKelvo, REPORT_FORMAT, SIDE } from "./kelvo.js";
import {
    actionChoices,
    beamFromFile,
    beamText,
    emptyAction,
    emptyCombination,
    emptyEnvelope,
    emptyLoad,
    emptyLoadModel,
    emptySpacing,
    emptyTraffic,
    emptyVehicle,
    loadFields,
    loadKinds,
    loadModelFromFile,
    psiNames,
    trafficEmpty,
    typedNumber,
} from "./beam_text.js";
import { influencePositions, numberText, reportedExtremes, sectionIndex, whatGives, whatGivesText } from "./results.js";
import { beamSvg, diagramsSvg, display, influenceSvg, legendSvg, unitsOf, width } from "./draw.js";

const $ = (id) => document.getElementById(id);
const isPlainObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

const page = {
    kelvo: null,
    beam: null, // the editor's beam (beam_text.js), numbers as typed
    name: "beam.json",
    valid: null, // the last accepted beam: {results, file (its parsed JSON), text}
    refused: null, // the BeamError of the editor's beam, when the model refuses it
    cursor: null, // the section read off the diagrams: {span, i}
    // The value of the influence line as chosen: quantity (kelvo.js INFLUENCE_QUANTITY), location
    // (support or span), x as typed; null until a beam is accepted.
    influenceValue: null,
    influence: null, // the last line drawn: {value, points, traffic, positions}
    influenceError: null, // the BeamError of the chosen value, when the model refuses it
    influenceCursor: null, // the point of the listing read off the influence line
    diagram: null,
    loadModels: [], // the bundled load models: {file (under examples/), title}
    example: null, // the bundled example open (its path under examples/), or null
    timings: [], // milliseconds per analysis and redraw
    influenceTimings: [], // milliseconds per influence line (listing, placements and drawing)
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
// A field with others that depend on it (an action's name names its factor boxes and choices, a
// combination's its envelopes' choices) rebuilds the editor once it is left (rebuild), then keeps
// the focus where it went.
function rebuildKeepingFocus() {
    setTimeout(() => {
        const item = document.activeElement?.dataset?.item;
        renderEditor();
        const again = item !== undefined && document.querySelector(`#editor [data-item="${CSS.escape(item)}"]`);
        again?.focus();
    }, 0);
}

function input(label, item, value, set, { disabled = false, numeric = true, visibleLabel = false, placeholder, rebuild = false } = {}) {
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
        onchange: rebuild ? rebuildKeepingFocus : undefined,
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
        // A value of the file that is none of the choices is shown as it is, for the model to name.
        options.some(([v]) => v === value) ? null : el("option", { value, selected: true }, value),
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

    form.append(actionsEditor(b));

    // A load's action, among the beam's actions, when the beam lists them (or a load names one).
    const actionColumn = Boolean(b.actions?.length) || b.loads.some((l) => l.action !== "");
    const actionOptions = [["", "none"], ...(b.actions ?? []).map((a) => [a.name, a.name])];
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
            // Choosing an action gives the load the action's kind as its category.
            actionColumn
                ? el("td", {}, select(`Load ${i + 1} action`, `loads[${i}].action`, load.action, actionOptions, (v) => {
                      load.action = v;
                      const kind = b.actions?.find((a) => a.name === v)?.kind;
                      if (kind === "permanent" || kind === "variable") {
                          load.category = kind;
                      }
                  }))
                : null,
            el("td", {}, input(`Load ${i + 1} group`, `loads[${i}].group`, load.group, (v) => (load.group = v), { numeric: false })),
            el("td", {}, button("Remove", () => structural(() => b.loads.splice(i, 1), "add-load"), { "aria-label": `Remove load ${i + 1}` })),
        );
    });
    form.append(
        el(
            "fieldset",
            {},
            el("legend", {}, "Loads"),
            table("Loads: positive downward (couples clockwise); positions from the left support of the span", ["Load", "Kind", "Span / support", "Value / start", "End", "Position", "Length", "Category", ...(actionColumn ? ["Action"] : []), "Group", ""], loadRows),
            button("Add load", () => structural(() => b.loads.push(emptyLoad()), `loads[${b.loads.length}].kind`), { "data-item": "add-load" }),
        ),
    );

    form.append(trafficEditor(b, u));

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

    form.append(combinationsEditor(b), envelopesEditor(b));

    // Fields of the file that the editor does not edit travel with the beam; a message about one
    // of them lands beside its name.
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

// The traffic: the search step and the stretch, then each load model with its name, its lane
// load and its vehicle, whose axles are a table (the load of each axle and the spacing to the
// next, fixed or a range), and the bundled load models to add.
function trafficEditor(b, u) {
    const t = b.traffic;
    const box = el("fieldset", {}, el("legend", {}, "Traffic"), el("div", { "data-item": "traffic" }));
    const ensure = () => (b.traffic ??= emptyTraffic());
    const addButtons = () =>
        el(
            "div",
            { class: "row" },
            button("New load model", () => structural(() => ensure().models.push(emptyLoadModel()), `traffic.models[${t?.models.length ?? 0}].name`), { "data-item": "add-load-model" }),
            el(
                "div",
                { class: "field" },
                el("label", { for: "bundled-model" }, "Add a bundled load model"),
                el(
                    "select",
                    {
                        id: "bundled-model",
                        onchange: async (event) => {
                            const file = event.target.value;
                            if (file) {
                                await addBundledModel(file);
                            }
                        },
                    },
                    el("option", { value: "" }, "Choose a load model…"),
                    ...page.loadModels.map(({ file, title }) => el("option", { value: file, title: `examples/${file}` }, title)),
                ),
            ),
        );
    if (!t) {
        box.append(el("p", { class: "hint" }, "No traffic: add a load model to run vehicles and lane loads over the beam."), addButtons());
        return box;
    }
    box.append(
        el(
            "div",
            { class: "row" },
            input(`Search step of spacing ranges${unitSuffix(u.length)}`, "traffic.step", t.step, (v) => (t.step = v), { visibleLabel: true, placeholder: "shortest span / 200" }),
            input(`Stretch from${unitSuffix(u.length)}`, "traffic.stretch.from", t.from, (v) => (t.from = v), { visibleLabel: true, placeholder: "0" }),
            input(`Stretch to${unitSuffix(u.length)}`, "traffic.stretch.to", t.to, (v) => (t.to = v), { visibleLabel: true, placeholder: "the beam's end" }),
            select("Action of the traffic", "traffic.action", t.action, [["", "traffic (its own variable action)"], ...(b.actions ?? []).filter((a) => a.kind === "variable").map((a) => [a.name, a.name])], (v) => (t.action = v), { visibleLabel: true }),
        ),
        el("p", { class: "hint" }, "The stretch is the part of the beam the traffic reaches, along the beam from support 0; empty, the whole beam. A range's empty step is the traffic's search step."),
    );
    t.models.forEach((m, i) => {
        const at = `traffic.models[${i}]`;
        const part = el(
            "fieldset",
            { class: "load-model" },
            el("legend", {}, `Load model ${i + 1}`),
            el(
                "div",
                { class: "row" },
                input(`Load model ${i + 1} name`, `${at}.name`, m.name, (v) => (m.name = v), { numeric: false, visibleLabel: true }),
                input(`Load model ${i + 1} lane load${unitSuffix(u.distributed)}`, `${at}.lane`, m.lane, (v) => (m.lane = v), { visibleLabel: true, placeholder: "none" }),
            ),
        );
        const v = m.vehicle;
        if (v) {
            const vat = `${at}.vehicle`;
            const rows = [];
            const count = Math.max(v.axles.length, v.spacings.length + 1);
            for (let a = 0; a < count; ++a) {
                const label = `Load model ${i + 1} axle ${a + 1}`;
                const spacing = v.spacings[a];
                const cells = [
                    el("th", { scope: "row" }, String(a + 1)),
                    el("td", {}, input(`${label} load${unitSuffix(u.force)}`, `${vat}.axles[${a}]`, v.axles[a] ?? "", (x) => (v.axles[a] = x))),
                ];
                if (spacing) {
                    const sat = `${vat}.spacings[${a}]`;
                    const what = `Load model ${i + 1} spacing ${a + 1} (axle ${a + 1} to ${a + 2})`;
                    cells.push(
                        el("td", {}, select(`${what} kind`, null, spacing.range ? "range" : "fixed", [["fixed", "fixed"], ["range", "range"]], (x) => {
                            spacing.range = x === "range";
                            if (spacing.range && spacing.min === "" && spacing.max === "") {
                                spacing.min = spacing.value;
                                spacing.max = spacing.value;
                            } else if (!spacing.range && spacing.value === "") {
                                spacing.value = spacing.min;
                            }
                        })),
                        spacing.range
                            ? el("td", {}, input(`${what} from${unitSuffix(u.length)}`, `${sat}.min`, spacing.min, (x) => (spacing.min = x)))
                            : el("td", {}, input(`${what}${unitSuffix(u.length)}`, sat, spacing.value, (x) => (spacing.value = x))),
                        el("td", {}, input(`${what} to${unitSuffix(u.length)}`, `${sat}.max`, spacing.max, (x) => (spacing.max = x), { disabled: !spacing.range })),
                        el("td", {}, input(`${what} step${unitSuffix(u.length)}`, `${sat}.step`, spacing.step, (x) => (spacing.step = x), { disabled: !spacing.range, placeholder: spacing.range ? "traffic's" : undefined })),
                    );
                } else {
                    cells.push(el("td", { colspan: 4 }, a === count - 1 ? "last axle" : ""));
                }
                cells.push(
                    el("td", {}, button("Remove", () => structural(() => {
                        v.axles.splice(a, 1);
                        v.spacings.splice(Math.min(a, v.spacings.length - 1), 1);
                    }, `add-axle-${i}`), { "aria-label": `Remove axle ${a + 1} of load model ${i + 1}`, disabled: count === 1 })),
                );
                rows.push(el("tr", {}, ...cells));
            }
            part.append(
                el("div", { class: "row" }, input(`Load model ${i + 1} vehicle name`, `${vat}.name`, v.name, (x) => (v.name = x), { numeric: false, visibleLabel: true })),
                table(
                    `Load model ${i + 1}: axle loads from the first axle to the last, and the spacing from each axle to the next (fixed, or a range searched from its start to its end)`,
                    ["Axle", `Load${unitSuffix(u.force)}`, "Spacing", `Spacing / from${unitSuffix(u.length)}`, `To${unitSuffix(u.length)}`, `Step${unitSuffix(u.length)}`, ""],
                    rows,
                ),
                el(
                    "div",
                    { class: "row" },
                    button("Add axle", () => structural(() => {
                        v.spacings.push(emptySpacing(v.spacings.at(-1)?.range === false ? v.spacings.at(-1).value : "1.2"));
                        v.axles.push(v.axles.at(-1) ?? "100");
                    }, `${vat}.axles[${v.axles.length}]`), { "data-item": `add-axle-${i}`, "aria-label": `Add axle to load model ${i + 1}` }),
                    button("Remove vehicle", () => structural(() => (m.vehicle = null), `${at}.name`), { "aria-label": `Remove the vehicle of load model ${i + 1}` }),
                ),
            );
        } else {
            part.append(button("Add vehicle", () => structural(() => (m.vehicle = emptyVehicle()), `${at}.vehicle.axles[0]`), { "aria-label": `Add a vehicle to load model ${i + 1}` }));
        }
        // The last load model removed from a traffic that holds nothing else removes the traffic.
        part.append(button("Remove load model", () => structural(() => {
            b.traffic.models.splice(i, 1);
            if (trafficEmpty(b.traffic)) {
                b.traffic = null;
            }
        }, "add-load-model"), { "aria-label": `Remove load model ${i + 1}` }));
        box.append(part);
    });
    box.append(addButtons());
    return box;
}

// The actions: a name, a kind and, for a variable action, its psi factors (psi0 the combination
// value, psi1 the frequent, psi2 the quasi-permanent). The first one added gives the beam its list
// of actions; the last one removed takes the list away, so the beam reads as a file without one.
function actionsEditor(b) {
    const actions = b.actions ?? [];
    const rows = actions.map((a, i) =>
        el(
            "tr",
            {},
            el("td", {}, input(`Action ${i + 1} name`, `actions[${i}].name`, a.name, (v) => (a.name = v), { numeric: false, rebuild: true })),
            el("td", {}, select(`Action ${i + 1} kind`, `actions[${i}].kind`, a.kind, [["permanent", "permanent"], ["variable", "variable"]], (v) => (a.kind = v))),
            ...["psi0", "psi1", "psi2"].map((psi) =>
                el("td", {}, input(`Action ${i + 1} ${psi}`, `actions[${i}].${psi}`, a[psi], (v) => (a[psi] = v), { disabled: a.kind === "permanent" })),
            ),
            el("td", {}, button("Remove", () => structural(() => {
                actions.splice(i, 1);
                if (!actions.length) {
                    b.actions = null;
                }
            }, "add-action"), { "aria-label": `Remove action ${i + 1}` })),
        ),
    );
    const box = el("fieldset", {}, el("legend", {}, "Actions"), el("div", { "data-item": "actions" }));
    if (rows.length) {
        box.append(table("Actions: each load names one; psi0, psi1 and psi2 of a variable action (0 to 1)", ["Name", "Kind", "ψ0", "ψ1", "ψ2", ""], rows));
    } else {
        box.append(el("p", { class: "hint" }, "No actions: the loads are permanent or variable by their category, the traffic its own variable action."));
    }
    box.append(button("Add action", () => structural(() => {
        b.actions ??= [];
        b.actions.push(emptyAction(`action ${b.actions.length + 1}`));
    }, `actions[${actions.length}].name`), { "data-item": "add-action" }));
    return box;
}

function psiSelect(label, item, value, set) {
    return select(label, item, value, psiNames.map((p) => [p, p === "none" ? "none (1)" : p]), set, { visibleLabel: true });
}

// The combinations: the permanent factors (unfavourable, favourable), then the variable part as
// fixed factors per variable action (an empty one is left out: that action takes 0) or as a
// leading rule (each variable action in turn leads with the leading factor times its psi, the
// others accompany with the accompanying factor times theirs).
function combinationsEditor(b) {
    const box = el("fieldset", {}, el("legend", {}, "Combinations"), el("div", { "data-item": "combinations" }));
    const variable = actionChoices(b).filter((a) => a.kind === "variable").map((a) => a.name);
    b.combinations.forEach((c, i) => {
        const at = `combinations[${i}]`;
        const what = `Combination ${i + 1}`;
        const part = el(
            "fieldset",
            { class: "combination" },
            el("legend", {}, what),
            el(
                "div",
                { class: "row" },
                input(`${what} name`, `${at}.name`, c.name, (v) => (c.name = v), { numeric: false, visibleLabel: true, rebuild: true }),
                input(`${what} permanent, unfavourable`, `${at}.permanent.unfavourable`, c.permanent.unfavourable, (v) => (c.permanent.unfavourable = v), { visibleLabel: true }),
                input(`${what} permanent, favourable`, `${at}.permanent.favourable`, c.permanent.favourable, (v) => (c.permanent.favourable = v), { visibleLabel: true }),
                select(`${what} variable actions`, null, c.rule, [["leading", "leading rule"], ["factors", "fixed factors"]], (v) => (c.rule = v), { visibleLabel: true }),
            ),
        );
        if (c.rule === "leading") {
            part.append(
                el(
                    "div",
                    { class: "row" },
                    input(`${what} leading factor`, `${at}.leading.factor`, c.leading.factor, (v) => (c.leading.factor = v), { visibleLabel: true }),
                    psiSelect(`${what} leading psi`, `${at}.leading.psi`, c.leading.psi, (v) => (c.leading.psi = v)),
                    input(`${what} accompanying factor`, `${at}.accompanying.factor`, c.accompanying.factor, (v) => (c.accompanying.factor = v), { visibleLabel: true }),
                    psiSelect(`${what} accompanying psi`, `${at}.accompanying.psi`, c.accompanying.psi, (v) => (c.accompanying.psi = v)),
                ),
            );
        } else {
            // A box for each variable action, and for any other name the file gives a factor.
            const names = [...variable, ...Object.keys(c.factors).filter((n) => !variable.includes(n))];
            part.append(
                el(
                    "div",
                    { class: "row" },
                    ...names.map((n) => input(`${what} factor on ${n}`, `${at}.factors.${n}`, c.factors[n] ?? "", (v) => (c.factors[n] = v), { visibleLabel: true, placeholder: "0" })),
                ),
            );
        }
        part.append(button("Remove combination", () => structural(() => b.combinations.splice(i, 1), "add-combination"), { "aria-label": `Remove combination ${i + 1}` }));
        box.append(part);
    });
    box.append(button("Add combination", () => structural(() => b.combinations.push(emptyCombination(`combination ${b.combinations.length + 1}`)), `combinations[${b.combinations.length}].name`), { "data-item": "add-combination" }));
    return box;
}

// The envelopes: a name and the combinations whose worst they give, by name.
function envelopesEditor(b) {
    const box = el("fieldset", {}, el("legend", {}, "Envelopes of combinations"), el("div", { "data-item": "envelopes" }));
    const names = b.combinations.map((c) => [c.name, c.name]);
    const rows = b.envelopes.map((e, i) => {
        const what = `Envelope ${i + 1}`;
        const members = e.combinations.map((n, k) =>
            el(
                "span",
                { class: "member" },
                select(`${what} combination ${k + 1}`, `envelopes[${i}].combinations[${k}]`, n, names, (v) => (e.combinations[k] = v)),
                button("×", () => structural(() => e.combinations.splice(k, 1), `add-member-${i}`), { "aria-label": `Remove combination ${k + 1} of envelope ${i + 1}` }),
            ),
        );
        return el(
            "tr",
            {},
            el("td", {}, input(`${what} name`, `envelopes[${i}].name`, e.name, (v) => (e.name = v), { numeric: false })),
            el(
                "td",
                { "data-item": `envelopes[${i}].combinations` },
                ...members,
                button("Add", () => structural(() => e.combinations.push(b.combinations[0]?.name ?? ""), `envelopes[${i}].combinations[${e.combinations.length}]`), { "data-item": `add-member-${i}`, "aria-label": `Add a combination to envelope ${i + 1}` }),
            ),
            el("td", {}, button("Remove", () => structural(() => b.envelopes.splice(i, 1), "add-envelope"), { "aria-label": `Remove envelope ${i + 1}` })),
        );
    });
    if (rows.length) {
        box.append(table("Envelopes: the worst of their combinations", ["Name", "Combinations", ""], rows));
    }
    box.append(button("Add envelope", () => structural(() => b.envelopes.push({ ...emptyEnvelope(`envelope ${b.envelopes.length + 1}`), combinations: b.combinations.slice(0, 2).map((c) => c.name) }), `envelopes[${b.envelopes.length}].name`), { "data-item": "add-envelope" }));
    return box;
}

// A bundled load model (examples/vehicles) appended to the traffic as its file gives it; the
// model checks it with the rest of the beam.
async function addBundledModel(file) {
    const response = await fetch(`examples/${file.split("/").map(encodeURIComponent).join("/")}`);
    const model = loadModelFromFile(JSON.parse(await response.text()));
    const b = page.beam;
    structural(() => (b.traffic ??= emptyTraffic()).models.push(model), `traffic.models[${b.traffic?.models.length ?? 0}].name`);
}

// ---- Analysis and errors -----------------------------------------------------------------------

// The editor's element of a field the model names: the field itself, or the first field inside
// it (a missing field names its object), or the nearest enclosing field. Sets of factors are
// named by their names in the file and by their index in the editor.
function elementOfItem(item) {
    let name = item;
    // A name that is not plain ("ULS.1") is quoted in brackets: factors["ULS.1"].variable. A
    // combination or an envelope named by its name goes to its place in the editor's list.
    const named = [
        ...page.beam.factors.map((f, index) => [f.name, `factors[${index}]`, ["factors"]]),
        ...page.beam.combinations.map((c, index) => [c.name, `combinations[${index}]`, ["combinations", "factors"]]),
        ...page.beam.envelopes.map((e, index) => [e.name, `envelopes[${index}]`, ["envelopes", "factors"]]),
    ];
    for (const [setName, place, lists] of named) {
        const prefix = lists
            .flatMap((list) => [`${list}.${setName}`, `${list}[${JSON.stringify(setName)}]`])
            .find((p) => name === p || name.startsWith(`${p}.`) || name.startsWith(`${p}[`));
        if (prefix) {
            name = `${place}${name.slice(prefix.length)}`;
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

// The number of the file's own sets of factors, which the model lists before its combinations.
function plainSets(file) {
    return Object.keys(isPlainObject(file.factors) ? file.factors : {}).length;
}

// Whether the tables name what gives the factored bounds of the chosen set: a combination or an
// envelope of them, with a module that names the leading actions.
function showsLeading(results, file, set) {
    return set !== null && set >= plainSets(file) && results.actions.length > 0;
}

// The sets of factors the model lists: the file's sets, then its combinations, then its
// envelopes of combinations, grouped so in the menu.
function renderFactorSets(names, file) {
    const box = $("factor-set");
    const previous = box.selectedOptions[0]?.textContent;
    const plain = plainSets(file);
    const combined = Array.isArray(file.combinations) ? file.combinations.length : 0;
    const option = (n, i) => el("option", { value: String(i) }, n);
    const groups = [
        ["sets of factors", 0, plain],
        ["combinations", plain, plain + combined],
        ["envelopes", plain + combined, names.length],
    ].filter(([, from, to]) => to > from);
    const options =
        groups.length > 1
            ? groups.map(([label, from, to]) => el("optgroup", { label }, ...names.slice(from, to).map((n, k) => option(n, from + k))))
            : names.map(option);
    box.replaceChildren(el("option", { value: "" }, "none"), ...options);
    const keep = names.indexOf(previous);
    box.value = keep >= 0 ? String(keep) : names.length ? "0" : "";
}

function valueCell(v, scale, attributes = {}) {
    return el("td", { "data-value": numberText(v), title: numberText(v), ...attributes }, display(v, scale));
}

function renderResults() {
    const { results, file } = page.valid;
    const u = unitsOf(page.valid.file.units ?? {});
    renderFactorSets(results.factorSets, file);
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
    renderInfluence();

    const unitOf = { moment: u.moment, shear: u.force, deflection: u.length };
    const leading = showsLeading(results, file, set);
    const extremes = $("extremes");
    const rows = [];
    for (let s = 1; s <= results.spans; ++s) {
        for (const q of ["moment", "shear", "deflection"]) {
            const e = reportedExtremes(results, s, q, set);
            const scale = Math.max(Math.abs(e.maximum), Math.abs(e.minimum));
            const at = { "data-span": s, "data-quantity": q };
            const cells = ["maximum", "maximumAt", "minimum", "minimumAt"].map((x) => valueCell(e[x], x.endsWith("At") ? 0 : scale, { ...at, "data-extreme": x }));
            if (set !== null) {
                const factoredScale = Math.max(Math.abs(e.factoredMaximum), Math.abs(e.factoredMinimum));
                for (const x of ["factoredMaximum", "factoredMaximumAt", "factoredMinimum", "factoredMinimumAt"]) {
                    cells.push(valueCell(e[x], x.endsWith("At") ? 0 : factoredScale, { ...at, "data-extreme": x }));
                }
            }
            if (leading) {
                // The action leading at the factored maximum and at the minimum.
                const f = results.extremes[q].factored[set];
                const k = 4 * (s - 1);
                cells.push(
                    el(
                        "td",
                        { class: "text" },
                        el("span", { ...at, "data-leading": "maximum" }, whatGivesText(whatGives(results, f, k + 2, "Upper"))),
                        " / ",
                        el("span", { ...at, "data-leading": "minimum" }, whatGivesText(whatGives(results, f, k, "Lower"))),
                    ),
                );
            }
            rows.push(el("tr", {}, el("th", { scope: "row" }, String(s)), el("td", {}, `${q}${unitSuffix(unitOf[q])}`), ...cells));
        }
    }
    const extremesHead = ["Span", "Quantity", "Maximum", `at x${unitSuffix(u.length)}`, "Minimum", `at x${unitSuffix(u.length)}`];
    if (set !== null) {
        extremesHead.push("Factored maximum", `at x${unitSuffix(u.length)}`, "Factored minimum", `at x${unitSuffix(u.length)}`);
    }
    if (leading) {
        extremesHead.push("Leading at max / min");
    }
    const factoredNote = set === null ? "" : `; factored: those of ${results.factorSets[set]}`;
    extremes.replaceChildren(
        el("caption", {}, `Largest upper bound and smallest lower bound over each whole span, between the sections too, with their abscissae from the left support of the span${factoredNote}`),
        el("thead", {}, el("tr", {}, ...extremesHead.map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...rows),
    );

    const supportUnit = { reaction: u.force, moment: u.moment, settlement: u.length };
    const boundNames = ["permanent", "lower", "upper"];
    const head = ["Support", `Position${unitSuffix(u.length)}`, "Quantity", ...boundNames];
    if (set !== null) {
        head.push(`${results.factorSets[set]} lower`, `${results.factorSets[set]} upper`);
    }
    if (leading) {
        head.push("Leading, lower", "Leading, upper");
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
            if (leading) {
                for (const side of ["Lower", "Upper"]) {
                    cells.push(el("td", { ...at, class: "text", "data-leading": side.toLowerCase() }, whatGivesText(whatGives(results, r.factored[set], j, side))));
                }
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
    renderTraffic(results.traffic, u);
}

// The traffic's own results, as the library's report gives them: the extremes of the reaction and
// the moment at each support and the absolute extremes of each span, each with the placement that
// gives it and the value beside it.
function renderTraffic(traffic, u) {
    $("traffic-heading").hidden = !traffic;
    const table = $("traffic-results");
    if (!traffic) {
        table.replaceChildren();
        return;
    }
    const unitOf = { reaction: u.force, moment: u.moment, shear: u.force, deflection: u.length };
    const rows = [];
    const add = (where, key, quantity, bound, x) => {
        const scale = Math.max(Math.abs(bound.max.value), Math.abs(bound.min.value));
        for (const which of ["max", "min"]) {
            const e = bound[which];
            const at = { "data-traffic": `${key}.${quantity}.${which}` };
            const cell = (field, v, s = 0) => (v === undefined || v === null ? el("td", {}, "") : valueCell(v, s, { ...at, "data-field": field }));
            rows.push(
                el(
                    "tr",
                    {},
                    el("th", { scope: "row" }, where),
                    el("td", { class: "text" }, `${which === "max" ? "maximum" : "minimum"} ${quantity}${unitSuffix(unitOf[quantity])}`),
                    cell("value", e.value, scale),
                    x ? cell("x", e.x) : el("td", {}, ""),
                    el("td", { ...at, "data-field": "model", class: "text" }, e.model ?? "none makes it worse"),
                    cell("position", e.position),
                    el("td", { class: "text" }, e.direction === undefined ? "" : e.direction > 0 ? "increasing x" : "decreasing x"),
                    el("td", { ...at, "data-field": "spacings" }, (e.spacings ?? []).map((v) => display(v)).join(", ")),
                    cell("coexisting", e.coexisting),
                ),
            );
        }
    };
    for (const s of traffic.supports) {
        add(`support ${s.support}`, `support.${s.support}`, "reaction", s.reaction, false);
        add(`support ${s.support}`, `support.${s.support}`, "moment", s.moment, false);
    }
    for (const s of traffic.spans) {
        for (const q of ["moment", "shear", "deflection"]) {
            add(`span ${s.span}`, `span.${s.span}`, q, s.extremes[q], true);
        }
    }
    table.replaceChildren(
        el("caption", {}, "The extremes under the traffic alone at each support and over each whole span (at x from the span's left support), with the placement that gives each (load model, first axle along the beam, heading, spacings) and the value beside it"),
        el("thead", {}, el("tr", {}, ...["Where", "Extreme", "Value", `at x${unitSuffix(u.length)}`, "Load model", `First axle at${unitSuffix(u.length)}`, "Heading toward", `Spacings${unitSuffix(u.length)}`, "Beside it"].map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...rows),
    );
}

// ---- Influence line ----------------------------------------------------------------------------

const supportValues = ["reaction", "supportMoment"];
const influenceNames = {
    reaction: "reaction",
    supportMoment: "support moment",
    momentLeft: "moment just left",
    momentRight: "moment just right",
    shearLeft: "shear just left",
    shearRight: "shear just right",
    deflection: "deflection",
};

// The unit of a value under a unit force, as the command gives it.
function influenceUnit(quantity, u) {
    if (["supportMoment", "momentLeft", "momentRight"].includes(quantity)) {
        return u.length ? `${u.length} per unit force` : "";
    }
    if (quantity === "deflection") {
        return u.length && u.force ? `${u.length}/${u.force}` : "";
    }
    return "per unit force";
}

function influenceTitle(v) {
    return supportValues.includes(v.quantity)
        ? `${influenceNames[v.quantity]} at support ${v.location}`
        : `${influenceNames[v.quantity]} at x = ${v.x.trim()} of span ${v.location}`;
}

// The value of the line for the model: the abscissa as the double it reads as in a beam file (an
// empty or mistyped one is not a number, which the model refuses, naming it).
function influenceArgument(v) {
    if (supportValues.includes(v.quantity)) {
        return { quantity: v.quantity, location: v.location, x: 0 };
    }
    return { quantity: v.quantity, location: v.location, x: typedNumber(v.x) };
}

// The middle section of span 1, the first value shown: its abscissa is the model's.
function defaultInfluenceValue(results) {
    const i = Math.floor(results.intervals / 2);
    return { quantity: "momentLeft", location: 1, x: numberText(results.sections.x[sectionIndex(results, 1, i)]) };
}

// Chooses a value of the influence line: from the controls, a click on a diagram, or a support
// of the beam; redraws the line.
function chooseInfluence(value) {
    page.influenceValue = value;
    page.influenceCursor = null;
    renderInfluence();
}

function renderInfluenceControls(results, u) {
    const v = page.influenceValue;
    const onSupport = supportValues.includes(v.quantity);
    const count = onSupport ? results.spans + 1 : results.spans;
    // Supports 0..n, spans 1..n: a location the beam no longer has goes to the nearest one.
    v.location = Math.max(onSupport ? 0 : 1, Math.min(results.spans, v.location));
    $("influence-quantity").value = v.quantity;
    $("influence-location-label").textContent = onSupport ? "Support" : "Span";
    const options = [];
    for (let k = 0; k < count; ++k) {
        const n = onSupport ? k : k + 1;
        options.push(el("option", { value: String(n), selected: n === v.location }, String(n)));
    }
    $("influence-location").replaceChildren(...options);
    $("influence-x-label").textContent = `x from the span's left support${unitSuffix(u.length)}`;
    const x = $("influence-x");
    x.disabled = onSupport;
    if (document.activeElement !== x) {
        x.value = onSupport ? "" : v.x;
    }
}

function renderInfluence() {
    const start = performance.now();
    drawInfluence();
    page.influenceTimings.push(performance.now() - start);
}

function drawInfluence() {
    const shown = ["influence-drawing", "influence-readout", "influence-extremes"].map($);
    const errorBox = $("influence-error");
    errorBox?.remove();
    for (const id of ["influence-quantity", "influence-location", "influence-x"]) {
        $(id).removeAttribute("aria-invalid");
        $(id).removeAttribute("aria-describedby");
    }
    if (!page.valid) {
        return;
    }
    const { results, file, text } = page.valid;
    const u = unitsOf(file.units ?? {});
    page.influenceValue ??= defaultInfluenceValue(results);
    renderInfluenceControls(results, u);
    const v = page.influenceValue;
    const positions = influencePositions(results.supports.position);
    try {
        const line = page.kelvo.influence(text, page.name, influenceArgument(v), positions);
        page.influence = { value: { ...v }, positions, ...line };
        page.influenceError = null;
    } catch (error) {
        if (!(error instanceof BeamError)) {
            throw error;
        }
        // The model's message beside the control of the value it names.
        page.influenceError = error;
        const target = /\.x$|^x$/.test(error.item) ? "influence-x" : /support|span|location/.test(error.item) ? "influence-location" : "influence-quantity";
        $(target).setAttribute("aria-invalid", "true");
        $(target).setAttribute("aria-describedby", "influence-error");
        $(target).closest(".field").append(el("p", { class: "field-error", id: "influence-error", role: "alert" }, error.message));
        return;
    }
    const line = page.influence;
    // The lane load's loaded lengths of each extreme, as the library's influence report gives them.
    const loaded = { max: line.traffic?.max?.loaded ?? [], min: line.traffic?.min?.loaded ?? [] };
    const drawing = influenceSvg(line, results.supports.position, file.units ?? {}, influenceTitle(line.value), influenceUnit(line.value.quantity, u), loaded);
    page.influenceDrawing = drawing;
    shown[0].innerHTML = drawing.svg;
    renderInfluenceCursor();

    // The traffic's extremes of the value, with their placements.
    const table = shown[2];
    if (!line.traffic) {
        table.replaceChildren();
        return;
    }
    const rows = ["max", "min"].map((which) => {
        const e = line.traffic[which];
        const scale = Math.max(Math.abs(line.traffic.max.value), Math.abs(line.traffic.min.value));
        const at = { "data-extreme": which };
        const direction = e.direction === undefined ? "" : e.direction > 0 ? "toward increasing x" : "toward decreasing x";
        return el(
            "tr",
            {},
            el("th", { scope: "row" }, which === "max" ? "Maximum" : "Minimum"),
            valueCell(e.value, scale, { ...at, "data-field": "value" }),
            el("td", { "data-field": "model", ...at, class: "text" }, e.model ?? "none makes it worse"),
            e.position === undefined ? el("td", {}, "") : valueCell(e.position, 0, { ...at, "data-field": "position" }),
            el("td", { ...at, "data-field": "direction" }, direction),
            el("td", { ...at, "data-field": "spacings" }, (e.spacings ?? []).map((x) => display(x)).join(", ")),
            valueCell(e.coexisting, 0, { ...at, "data-field": "coexisting" }),
        );
    });
    table.replaceChildren(
        el("caption", {}, `Under the traffic: the extremes of the ${influenceTitle(line.value)}, the placements that give them (drawn on the line: axles as arrows, the lane load's loaded lengths as bars) and the value beside each`),
        el("thead", {}, el("tr", {}, ...["", "Value", "Load model", `First axle at${unitSuffix(u.length)}`, "Heading", `Spacings${unitSuffix(u.length)}`, "Beside it"].map((h) => el("th", { scope: "col" }, h)))),
        el("tbody", {}, ...rows),
    );
}

// The reading cursor of the influence line: one point of the listing, moved by the arrow keys.
function renderInfluenceCursor() {
    const readout = $("influence-readout");
    const line = page.influence;
    const cursor = $("influence-drawing").querySelector("#influence-cursor");
    if (!line || page.influenceCursor === null || !cursor) {
        readout.replaceChildren(el("p", { class: "hint" }, "Focus the influence line and use the arrow keys to read its points."));
        return;
    }
    const p = line.points[page.influenceCursor];
    const px = page.influenceDrawing.X(p.position);
    cursor.setAttribute("x1", px);
    cursor.setAttribute("x2", px);
    cursor.setAttribute("visibility", "visible");
    const u = unitsOf(page.valid.file.units ?? {});
    const side = p.side === SIDE.left ? ", force coming from the left" : p.side === SIDE.right ? ", force coming from the right" : "";
    readout.replaceChildren(
        el(
            "p",
            { "data-position": numberText(p.position), "data-value": numberText(p.value), "data-side": String(p.side) },
            `Unit force at ${display(p.position)}${u.length ? ` ${u.length}` : ""} along the beam${side}: ${display(p.value)}`,
        ),
    );
}

function exportInfluence() {
    const line = page.influence;
    if (!line || !page.valid) {
        return;
    }
    const csv = page.kelvo.influenceReport(page.valid.text, page.name, influenceArgument(line.value), line.positions, REPORT_FORMAT.csv);
    download(`${baseName(page.name)}_influence.csv`, "text/csv", csv);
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
    // What gives the chosen combination's bounds at the section: the leading action of each.
    const leadingRows =
        set !== null && showsLeading(results, page.valid.file, set)
            ? ["Lower", "Upper"].map((side) =>
                  el(
                      "tr",
                      {},
                      el("th", { scope: "row" }, `${results.factorSets[set]} ${side.toLowerCase()}: leading`),
                      ...quantities.map(([q]) => el("td", { class: "text", "data-quantity": q, "data-leading": side.toLowerCase() }, whatGivesText(whatGives(results, results.sections[q].factored[set], k, side)))),
                  ),
              )
            : [];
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
                ...leadingRows,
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

// The influence line of a quantity at the section of the diagrams' reading cursor.
function influenceAtSection(quantity) {
    const { results } = page.valid;
    const x = results.sections.x[sectionIndex(results, page.cursor.span, page.cursor.i)];
    chooseInfluence({ quantity, location: page.cursor.span, x: numberText(x) });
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
    page.influenceValue = null;
    renderEditor();
    update();
    return true;
}

// The example menu names the beam that is open: the example chosen, or, for a beam opened from a
// file or a new one, its first entry says so ("Opened file: deck.json").
function showOpenBeam(example, other) {
    const menu = $("example");
    menu.options[0].textContent = example ? "Choose an example…" : other;
    menu.value = example ?? "";
    page.example = example;
}

async function openExample(file) {
    // file: its path under examples/ ("traffic/bridge_deck_traffic.json"); the beam takes the
    // file's own name.
    const response = await fetch(`examples/${file.split("/").map(encodeURIComponent).join("/")}`);
    if (openText(await response.text(), file.split("/").at(-1))) {
        showOpenBeam(file);
    }
}

// The drawings in one SVG file: the beam, its influence line, the key and the envelopes, one
// under the other, without the reading cursors.
function exportSvg() {
    const heightOf = (svg) => Number(/height="([0-9.]+)"/.exec(svg)?.[1] ?? 0);
    const parts = ["beam-drawing", "influence-drawing", "legend", "diagrams"].map((id) =>
        $(id).innerHTML.replace(/(id="(?:influence-)?cursor"[^>]*)visibility="visible"/, '$1visibility="hidden"'),
    );
    let y = 24;
    const groups = parts.map((svg) => {
        const g = `<g transform="translate(0 ${y})">${svg}</g>`;
        y += heightOf(svg);
        return g;
    });
    const title = page.valid.file.title ?? "";
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${y}" viewBox="0 0 ${width} ${y}"><rect width="100%" height="100%" fill="#fff"/><text x="10" y="16" font-family="sans-serif" font-size="13" font-weight="bold">${title.replace(/[&<>]/g, "")}</text>${groups.join("")}</svg>\n`;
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
        page.influenceValue = null;
        fileMessage(null);
        showOpenBeam(null, "New beam");
        renderEditor();
        update();
        $("editor").querySelector("input")?.focus();
    });
    $("open").addEventListener("click", () => $("open-file").click());
    $("open-file").addEventListener("change", async (event) => {
        const file = event.target.files[0];
        if (file && openText(await file.text(), file.name)) {
            showOpenBeam(null, `Opened file: ${file.name}`);
        }
        event.target.value = "";
    });
    $("save").addEventListener("click", () => {
        const { text, refused } = page.savedFile();
        fileMessage(refused ? `Saved as typed: the model refuses this beam (${refused.message}).` : null);
        download(page.name.endsWith(".json") ? page.name : `${page.name}.json`, "application/json", text);
    });
    // The results as the library's report writer writes them: the bytes of `kelvo analyse
    // --format csv`, `--format json` and the text report for the beam last accepted.
    const exportReport = (format, extension, type) => {
        if (page.valid) {
            download(`${baseName(page.name)}${extension}`, type, page.kelvo.report(page.valid.text, page.name, format));
        }
    };
    $("export-csv").addEventListener("click", () => exportReport(REPORT_FORMAT.csv, ".csv", "text/csv"));
    $("export-json").addEventListener("click", () => exportReport(REPORT_FORMAT.json, ".json", "application/json"));
    $("export-text").addEventListener("click", () => exportReport(REPORT_FORMAT.text, ".txt", "text/plain"));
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
        } else if (page.valid && page.cursor && event.key === "Enter") {
            // The influence line of the section read: the chosen quantity of a span, or the moment.
            event.preventDefault();
            const q = page.influenceValue?.quantity;
            influenceAtSection(supportValues.includes(q) || !q ? "momentLeft" : q);
        }
    });
    // A click on a diagram: the influence line of its quantity at the section read.
    diagrams.addEventListener("click", (event) => {
        if (!page.valid || !page.cursor || !page.diagram) {
            return;
        }
        const svg = diagrams.querySelector("svg");
        const box = svg.getBoundingClientRect();
        const py = ((event.clientY - box.top) / box.height) * page.diagram.height;
        const panel = page.diagram.panelAt(py);
        const last = page.cursor.i === page.valid.results.intervals;
        influenceAtSection({ moment: "momentLeft", shear: last ? "shearLeft" : "shearRight", deflection: "deflection" }[panel]);
    });
    // A click on the beam: the reaction at the nearest support.
    $("beam-drawing").addEventListener("click", (event) => {
        if (!page.valid || !page.diagram) {
            return;
        }
        const svg = $("beam-drawing").querySelector("svg");
        const box = svg.getBoundingClientRect();
        const at = page.diagram.fromPixel(((event.clientX - box.left) / box.width) * width);
        const p = page.valid.results.supports.position;
        let j = 0;
        p.forEach((pos, k) => (Math.abs(pos - at) < Math.abs(p[j] - at) ? (j = k) : null));
        chooseInfluence({ quantity: page.influenceValue?.quantity === "supportMoment" ? "supportMoment" : "reaction", location: j, x: "" });
    });
    $("influence-quantity").addEventListener("change", (event) => {
        const v = page.influenceValue;
        const wasSupport = supportValues.includes(v.quantity);
        v.quantity = event.target.value;
        if (wasSupport !== supportValues.includes(v.quantity)) {
            Object.assign(v, supportValues.includes(v.quantity) ? { location: 1, x: "" } : defaultInfluenceValue(page.valid.results), { quantity: v.quantity });
        }
        chooseInfluence(v);
    });
    $("influence-location").addEventListener("change", (event) => chooseInfluence({ ...page.influenceValue, location: Number(event.target.value) }));
    $("influence-x").addEventListener("input", (event) => chooseInfluence({ ...page.influenceValue, x: event.target.value }));
    $("export-influence").addEventListener("click", exportInfluence);
    const influence = $("influence-drawing");
    influence.addEventListener("keydown", (event) => {
        const line = page.influence;
        const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
        if (!line || !(event.key in steps)) {
            return;
        }
        event.preventDefault();
        const last = line.points.length - 1;
        const step = steps[event.key];
        const current = page.influenceCursor ?? -1;
        page.influenceCursor = step === Infinity ? last : step === -Infinity ? 0 : Math.max(0, Math.min(last, current + step));
        renderInfluenceCursor();
    });
    influence.addEventListener("pointermove", (event) => {
        const line = page.influence;
        if (!line || !page.influenceDrawing) {
            return;
        }
        const box = influence.querySelector("svg").getBoundingClientRect();
        const at = page.influenceDrawing.fromPixel(((event.clientX - box.left) / box.width) * width);
        let k = 0;
        line.points.forEach((p, i) => (Math.abs(p.position - at) < Math.abs(line.points[k].position - at) ? (k = i) : null));
        page.influenceCursor = k;
        renderInfluenceCursor();
    });

    page.loadModels = await (await fetch("examples/load_models.json")).json();
    // The menu of examples by title, those of a subfolder under its name.
    const list = await (await fetch("examples/index.json")).json();
    const groups = new Map();
    for (const { file, title } of list) {
        const folder = file.includes("/") ? file.slice(0, file.lastIndexOf("/")) : "";
        if (!groups.has(folder)) {
            groups.set(folder, folder === "" ? $("example") : el("optgroup", { label: `${folder}/` }));
            if (folder !== "") {
                $("example").append(groups.get(folder));
            }
        }
        groups.get(folder).append(el("option", { value: file, title: `examples/${file}` }, title));
    }
    const first = list.find((e) => e.file === "bridge_deck.json") ?? list[0];
    if (first) {
        await openExample(first.file);
    } else {
        page.beam = newBeam();
        showOpenBeam(null, "New beam");
        renderEditor();
        update();
    }
    document.body.dataset.ready = "true";
}

start().catch((error) => {
    document.body.dataset.ready = "failed";
    fileMessage(`The page could not start: ${error.message ?? error}`);
});
