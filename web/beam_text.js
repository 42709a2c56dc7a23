// The editor's beam and the text that hands it to the model. The editor keeps every number as the
// text the user typed; beamText writes that text into the JSON unchanged when it is a JSON
// number, and as a JSON string otherwise, so that the model's reader, the one that the kelvo
// command uses, reads the same number from the page as from a file, and names the field of
// anything it refuses (the traffic's load models among them). Nothing here checks a rule: an empty or mistyped field goes to the model
// as it is. Every member of the file that the editor has no field for travels with its object
// (the beam, a span, a support, a load, a set of factors) and is written back as it came.
// Files are opened and saved through the model's own reader and writer (kelvo.js beamText);
// this text is only the editor's beam on its way to the model.

const jsonNumber = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/;

export const loadKinds = ["uniform", "point", "couple", "linear", "settlement"];

// The fields of each kind of load, in the order of the editor's columns.
export const loadFields = {
    uniform: ["span", "value"],
    point: ["span", "value", "position"],
    couple: ["span", "value", "position"],
    linear: ["span", "start", "end", "position", "length"],
    settlement: ["support", "value"],
};

// The double of a number typed as a beam file writes it (JSON), NaN for any other text, for the
// arguments that go to the model as doubles rather than inside a beam file's text.
export function typedNumber(text) {
    const t = String(text).trim();
    return jsonNumber.test(t) ? Number(t) : NaN;
}

function numberJson(text) {
    const t = String(text).trim();
    return jsonNumber.test(t) ? t : JSON.stringify(t);
}

function spanJson(text) {
    const t = String(text).trim();
    return t === "all" ? '"all"' : numberJson(t);
}

function object(entries) {
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}: ${v}`).join(", ")}}`;
}

function endJson(end) {
    if (end.type === "fixed" || end.type === "pinned") {
        return JSON.stringify(end.type);
    }
    return object([["flexibility", numberJson(end.flexibility)]]);
}

// The members of an object of the file that the editor does not edit, in the order of the file.
function othersOf(value, known) {
    if (!value || typeof value !== "object" || Array.isArray(value)) {
        return {};
    }
    return Object.fromEntries(Object.entries(value).filter(([name]) => !known.includes(name)));
}

// The editor's entries and the members it does not edit. A member the editor could not take (a
// traffic's action that is not a string, a combination's factors that are not an object) stays
// among the others and goes to the model as the file gave it, in place of the editor's entry.
function withOthers(entries, others) {
    const kept = Object.entries(others ?? {});
    return [...entries.filter(([name]) => !kept.some(([k]) => k === name)), ...kept.map(([name, value]) => [name, JSON.stringify(value)])];
}

// A string member of an object of the file as the editor keeps it, and whether it could: a
// member that is there but not a string stays among the object's others.
function stringMember(value, key, others) {
    const v = value?.[key];
    if (v === undefined || typeof v === "string") {
        return v ?? "";
    }
    others[key] = v;
    return "";
}

const loadKeys = ["kind", "span", "support", "value", "start", "end", "position", "length", "category", "action", "group"];

function loadJson(load) {
    const entries = [["kind", JSON.stringify(load.kind)]];
    for (const field of loadFields[load.kind] ?? []) {
        entries.push([field, field === "span" ? spanJson(load.span) : numberJson(load[field])]);
    }
    entries.push(["category", JSON.stringify(load.category)]);
    if ((load.action ?? "") !== "") {
        entries.push(["action", JSON.stringify(load.action)]);
    }
    if (load.group.trim() !== "") {
        entries.push(["group", JSON.stringify(load.group)]);
    }
    return object(withOthers(entries, load.others));
}

// ---- Traffic ---------------------------------------------------------------------------------
// The editor's traffic: its search step and stretch and its load models, each with a vehicle
// (axle loads and the spacings between them, each fixed or a range searched from min to max) and
// a lane load, every number as typed. An empty optional field is left out of the text (the
// step, the stretch, a name, a lane load, a range's step), so the model takes its default.

export function emptySpacing(value = "1.2") {
    return { range: false, value, min: "", max: "", step: "", others: {} };
}

export function emptyVehicle() {
    return { name: "", axles: ["100"], spacings: [], others: {} };
}

export function emptyLoadModel() {
    return { name: "", vehicle: emptyVehicle(), lane: "", others: {} };
}

export function emptyTraffic() {
    return { step: "", from: "", to: "", action: "", stretchOthers: {}, models: [], others: {} };
}

function spacingOf(value) {
    if (value && typeof value === "object" && !Array.isArray(value)) {
        return {
            range: true,
            value: "",
            min: text(value.min),
            max: text(value.max),
            step: text(value.step),
            others: othersOf(value, ["min", "max", "step"]),
        };
    }
    return emptySpacing(text(value));
}

// A load model of a beam file, or of a bundled load model's file (examples/vehicles).
export function loadModelFromFile(m) {
    const v = m?.vehicle;
    const vehicle =
        v === undefined
            ? null
            : {
                  name: typeof v?.name === "string" ? v.name : text(v?.name),
                  axles: (Array.isArray(v?.axles) ? v.axles : []).map((a) => text(a)),
                  spacings: (Array.isArray(v?.spacings) ? v.spacings : []).map(spacingOf),
                  others: othersOf(v, ["name", "axles", "spacings"]),
              };
    return {
        name: typeof m?.name === "string" ? m.name : text(m?.name),
        vehicle,
        lane: text(m?.lane),
        others: othersOf(m, ["name", "vehicle", "lane"]),
    };
}

// The editor's traffic of a file's, or null when the file's traffic is not an object with a list
// of models (it then travels as it came, and the model names what is wrong with it).
function trafficOf(t) {
    if (!t || typeof t !== "object" || Array.isArray(t) || (t.models !== undefined && !Array.isArray(t.models))) {
        return null;
    }
    const stretch = t.stretch && typeof t.stretch === "object" ? t.stretch : {};
    const others = othersOf(t, ["step", "stretch", "models", "action"]);
    return {
        step: text(t.step),
        action: stringMember(t, "action", others),
        from: text(stretch.from),
        to: text(stretch.to),
        stretchOthers: othersOf(t.stretch, ["from", "to"]),
        models: (t.models ?? []).map(loadModelFromFile),
        others,
    };
}

const given = (value) => String(value ?? "").trim() !== "";

function spacingJson(s) {
    if (!s.range) {
        return numberJson(s.value);
    }
    const entries = [["min", numberJson(s.min)], ["max", numberJson(s.max)]];
    if (given(s.step)) {
        entries.push(["step", numberJson(s.step)]);
    }
    return object(withOthers(entries, s.others));
}

function loadModelJson(m) {
    const entries = [];
    if (m.name !== "") {
        entries.push(["name", JSON.stringify(m.name)]);
    }
    if (m.vehicle) {
        const v = m.vehicle;
        const vehicle = [];
        if (v.name !== "") {
            vehicle.push(["name", JSON.stringify(v.name)]);
        }
        vehicle.push(["axles", `[${v.axles.map(numberJson).join(", ")}]`]);
        vehicle.push(["spacings", `[${v.spacings.map(spacingJson).join(", ")}]`]);
        entries.push(["vehicle", object(withOthers(vehicle, v.others))]);
    }
    if (given(m.lane)) {
        entries.push(["lane", numberJson(m.lane)]);
    }
    return object(withOthers(entries, m.others));
}

// Whether the editor's traffic holds nothing: no load model, step, stretch or other member.
export function trafficEmpty(t) {
    return !t.models.length && !given(t.step) && !given(t.action) && !given(t.from) && !given(t.to) && !Object.keys(t.others ?? {}).length && !Object.keys(t.stretchOthers ?? {}).length;
}

// The traffic's text, or null for a beam without traffic. A traffic without load models is
// written as it is, for the model to name what it lacks.
export function trafficJson(t) {
    if (!t) {
        return null;
    }
    const entries = [];
    if (given(t.step)) {
        entries.push(["step", numberJson(t.step)]);
    }
    if (given(t.from) || given(t.to) || Object.keys(t.stretchOthers ?? {}).length) {
        entries.push(["stretch", object(withOthers([["from", numberJson(t.from)], ["to", numberJson(t.to)]], t.stretchOthers))]);
    }
    if (given(t.action)) {
        entries.push(["action", JSON.stringify(t.action)]);
    }
    const models = t.models.length ? `[\n      ${t.models.map(loadModelJson).join(",\n      ")}\n    ]` : "[]";
    entries.push(["models", models]);
    const all = withOthers(entries, t.others);
    return `{\n    ${all.map(([k, v]) => `${JSON.stringify(k)}: ${v}`).join(",\n    ")}\n  }`;
}

// ---- Actions and combinations ------------------------------------------------------------------
// The editor's actions (null for a beam file without a list of them), each with its name, kind
// and, for a variable action, its three psi factors as typed; its combinations, each with its
// permanent factors and one form of variable part (rule "factors": a factor per action, an empty
// one left out; rule "leading": the leading and the accompanying factor and psi); its envelopes
// of combinations by name.

export const psiNames = ["none", "psi0", "psi1", "psi2"];

export function emptyAction(name = "", kind = "variable") {
    return { name, kind, psi0: "1", psi1: "1", psi2: "1", others: {} };
}

export function emptyCombination(name = "") {
    return {
        name,
        permanent: { unfavourable: "1.35", favourable: "1", others: {} },
        rule: "leading",
        factors: {},
        leading: { factor: "1.5", psi: "none", others: {} },
        accompanying: { factor: "1.5", psi: "psi0", others: {} },
        others: {},
    };
}

export function emptyEnvelope(name = "") {
    return { name, combinations: [], others: {} };
}

function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
}

function actionOf(a) {
    const others = othersOf(a, ["name", "kind", "psi0", "psi1", "psi2"]);
    const action = { name: stringMember(a, "name", others), kind: stringMember(a, "kind", others), others };
    for (const psi of ["psi0", "psi1", "psi2"]) {
        action[psi] = text(a?.[psi], "1");
    }
    return action;
}

// A factor and psi of a leading rule's part; its psi "none" when the file gives none.
function variablePartOf(v) {
    const others = othersOf(v, ["factor", "psi"]);
    return { factor: text(v?.factor), psi: stringMember(v, "psi", others) || "none", others };
}

function combinationOf(c) {
    const others = othersOf(c, ["name", "permanent", "factors", "leading", "accompanying"]);
    const p = isObject(c?.permanent) ? c.permanent : {};
    if (c?.permanent !== undefined && !isObject(c.permanent)) {
        others.permanent = c.permanent;
    }
    const leadingRule = c?.leading !== undefined || c?.accompanying !== undefined;
    const factors = {};
    if (isObject(c?.factors) && !leadingRule) {
        for (const [name, value] of Object.entries(c.factors)) {
            factors[name] = text(value);
        }
    } else if (c?.factors !== undefined) {
        others.factors = c.factors;
    }
    return {
        name: stringMember(c, "name", others),
        permanent: { unfavourable: text(p.unfavourable), favourable: text(p.favourable), others: othersOf(p, ["unfavourable", "favourable"]) },
        rule: leadingRule ? "leading" : "factors",
        factors,
        leading: variablePartOf(c?.leading),
        accompanying: variablePartOf(c?.accompanying),
        others,
    };
}

function envelopeOf(e) {
    const others = othersOf(e, ["name", "combinations"]);
    const combinations = Array.isArray(e?.combinations) ? e.combinations.map((n) => (typeof n === "string" ? n : text(n))) : [];
    if (e?.combinations !== undefined && !Array.isArray(e.combinations)) {
        others.combinations = e.combinations;
    }
    return { name: stringMember(e, "name", others), combinations, others };
}

function actionJson(a) {
    const entries = [["name", JSON.stringify(a.name)], ["kind", JSON.stringify(a.kind)]];
    if (a.kind !== "permanent") {
        for (const psi of ["psi0", "psi1", "psi2"]) {
            entries.push([psi, numberJson(a[psi])]);
        }
    }
    return object(withOthers(entries, a.others));
}

function variablePartJson(v) {
    const entries = [["factor", numberJson(v.factor)]];
    if (v.psi !== "none") {
        entries.push(["psi", JSON.stringify(v.psi)]);
    }
    return object(withOthers(entries, v.others));
}

function combinationJson(c) {
    const p = c.permanent;
    const entries = [
        ["name", JSON.stringify(c.name)],
        ["permanent", object(withOthers([["unfavourable", numberJson(p.unfavourable)], ["favourable", numberJson(p.favourable)]], p.others))],
    ];
    if (c.rule === "leading") {
        entries.push(["leading", variablePartJson(c.leading)], ["accompanying", variablePartJson(c.accompanying)]);
    } else {
        const named = Object.entries(c.factors).filter(([, v]) => given(v));
        entries.push(["factors", object(named.map(([name, v]) => [name, numberJson(v)]))]);
    }
    return object(withOthers(entries, c.others));
}

function envelopeJson(e) {
    return object(withOthers([["name", JSON.stringify(e.name)], ["combinations", JSON.stringify(e.combinations)]], e.others));
}

// The names of actions the editor offers in its choices (a load's action, the traffic's, a
// combination's factors): the beam's actions, or without them the two default ones, then the
// traffic's action when the beam has traffic and does not list it. Only the offer: the model
// reads the names the file gives and refuses those it does not know, naming the field.
export function actionChoices(beam) {
    const listed = beam.actions?.length ? beam.actions.map((a) => ({ name: a.name, kind: a.kind })) : [{ name: "permanent", kind: "permanent" }, { name: "variable", kind: "variable" }];
    if (beam.traffic) {
        const name = beam.traffic.action || "traffic";
        if (!listed.some((a) => a.name === name)) {
            listed.push({ name, kind: "variable" });
        }
    }
    return listed;
}

// The beam file of the editor's beam, laid out as the bundled examples are.
export function beamText(beam) {
    const lines = ["{"];
    const field = (name, value) => lines.push(`  ${JSON.stringify(name)}: ${value},`);
    const list = (items) => (items.length ? `[\n    ${items.join(",\n    ")}\n  ]` : "[]");
    field("title", JSON.stringify(beam.title));
    field(
        "units",
        object(withOthers([["length", JSON.stringify(beam.units.length)], ["force", JSON.stringify(beam.units.force)]], beam.units.others)),
    );
    field(
        "spans",
        list(
            beam.spans.map((s) =>
                object(withOthers([["length", numberJson(s.length)], ["E", numberJson(s.E)], ["I", numberJson(s.I)]], s.others)),
            ),
        ),
    );
    // A file without supports has rigid ones; the editor's text leaves them out as long as the
    // editor still shows them so, and the model's writer then does too.
    const rigid = beam.supports.every((s) => s.flexibility === "0" && Object.keys(s.others ?? {}).length === 0);
    if (beam.supportsGiven || !rigid) {
        field("supports", list(beam.supports.map((s) => object(withOthers([["flexibility", numberJson(s.flexibility)]], s.others)))));
    }
    field("ends", object([["left", endJson(beam.ends.left)], ["right", endJson(beam.ends.right)]]));
    if (beam.actions) {
        field("actions", list(beam.actions.map(actionJson)));
    }
    field("loads", list(beam.loads.map(loadJson)));
    const traffic = trafficJson(beam.traffic);
    if (traffic !== null) {
        field("traffic", traffic);
    }
    const hinges = [["mode", JSON.stringify(beam.hinges.mode)]];
    if (beam.hinges.mode !== "none") {
        hinges.push(["coefficients", `[${beam.supports.map((s) => numberJson(s.hinge)).join(", ")}]`]);
    }
    field("hinges", object(withOthers(hinges, beam.hinges.others)));
    field("sections", numberJson(beam.sections));
    // An empty traffic factor is left out: the set's traffic then takes its variable factor.
    const sets = beam.factors.map((f) => {
        const entries = [
            ["permanentUnfavourable", numberJson(f.permanentUnfavourable)],
            ["permanentFavourable", numberJson(f.permanentFavourable)],
            ["variable", numberJson(f.variable)],
        ];
        if (String(f.traffic ?? "").trim() !== "") {
            entries.push(["traffic", numberJson(f.traffic)]);
        }
        return `${JSON.stringify(f.name)}: ${object(withOthers(entries, f.others))}`;
    });
    field("factors", sets.length ? `{\n    ${sets.join(",\n    ")}\n  }` : "{}");
    if (beam.combinations.length) {
        field("combinations", list(beam.combinations.map(combinationJson)));
    }
    if (beam.envelopes.length) {
        field("envelopes", list(beam.envelopes.map(envelopeJson)));
    }
    // Fields the editor does not edit (the traffic) pass through as they came.
    for (const [name, value] of Object.entries(beam.extra)) {
        field(name, JSON.stringify(value));
    }
    lines[lines.length - 1] = lines[lines.length - 1].replace(/,$/, "");
    lines.push("}");
    return lines.join("\n") + "\n";
}

function text(value, fallback = "") {
    if (value === undefined || value === null) {
        return fallback;
    }
    if (typeof value === "number") {
        return Object.is(value, -0) ? "-0" : String(value);
    }
    return typeof value === "string" ? value : JSON.stringify(value);
}

function endOf(value) {
    if (value === "fixed" || value === "pinned") {
        return { type: value, flexibility: "" };
    }
    if (value && typeof value === "object") {
        return { type: "flexibility", flexibility: text(value.flexibility) };
    }
    return { type: "pinned", flexibility: "" };
}

export function emptyLoad(kind = "uniform") {
    return {
        kind,
        span: "1",
        support: "0",
        value: "0",
        start: "0",
        end: "0",
        position: "0",
        length: "0",
        category: "permanent",
        action: "",
        group: "",
    };
}

// The editor's beam from a parsed beam file: the text that the model writes back for an accepted
// file (every field present), or, for a file the model refuses, whatever of it is recognisable,
// so that the user can mend it in the editor (the model then names what is still wrong).
export function beamFromFile(file) {
    const f = file && typeof file === "object" && !Array.isArray(file) ? file : {};
    const spans = (Array.isArray(f.spans) ? f.spans : []).map((s) => ({
        length: text(s?.length),
        E: text(s?.E),
        I: text(s?.I),
        others: othersOf(s, ["length", "E", "I"]),
    }));
    const supportsIn = Array.isArray(f.supports) ? f.supports : [];
    const coefficients = Array.isArray(f.hinges?.coefficients) ? f.hinges.coefficients : [];
    const supports = [];
    for (let j = 0; j <= spans.length; ++j) {
        supports.push({
            flexibility: text(supportsIn[j]?.flexibility, "0"),
            hinge: text(coefficients[j], "1"),
            others: othersOf(supportsIn[j], ["flexibility"]),
        });
    }
    const loads = (Array.isArray(f.loads) ? f.loads : []).map((l) => {
        const load = emptyLoad(loadKinds.includes(l?.kind) ? l.kind : "uniform");
        for (const key of ["span", "support", "value", "start", "end", "position", "length"]) {
            if (l?.[key] !== undefined) {
                load[key] = text(l[key]);
            }
        }
        load.category = l?.category === "variable" ? "variable" : "permanent";
        load.action = typeof l?.action === "string" ? l.action : "";
        load.group = typeof l?.group === "string" ? l.group : "";
        load.others = othersOf(l, loadKeys);
        if (l?.action !== undefined && typeof l.action !== "string") {
            load.others.action = l.action;
        }
        return load;
    });
    const factors = Object.entries(f.factors && typeof f.factors === "object" ? f.factors : {}).map(
        ([name, set]) => ({
            name,
            permanentUnfavourable: text(set?.permanentUnfavourable),
            permanentFavourable: text(set?.permanentFavourable),
            variable: text(set?.variable),
            traffic: text(set?.traffic),
            others: othersOf(set, ["permanentUnfavourable", "permanentFavourable", "variable", "traffic"]),
        }),
    );
    const traffic = trafficOf(f.traffic);
    const known = ["title", "units", "spans", "supports", "ends", "loads", "hinges", "sections", "factors"];
    if (traffic) {
        known.push("traffic");
    }
    // Lists the editor edits; anything else under these names travels as it came.
    const listOf = (name, read) => {
        if (!Array.isArray(f[name])) {
            return null;
        }
        known.push(name);
        return f[name].map(read);
    };
    const actions = listOf("actions", actionOf);
    const combinations = listOf("combinations", combinationOf) ?? [];
    const envelopes = listOf("envelopes", envelopeOf) ?? [];
    const extra = {};
    for (const [name, value] of Object.entries(f)) {
        if (!known.includes(name)) {
            extra[name] = value;
        }
    }
    return {
        title: typeof f.title === "string" ? f.title : "",
        units: { length: text(f.units?.length), force: text(f.units?.force), others: othersOf(f.units, ["length", "force"]) },
        spans,
        supports,
        supportsGiven: f.supports !== undefined,
        ends: { left: endOf(f.ends?.left), right: endOf(f.ends?.right) },
        loads,
        hinges: {
            mode: ["redistribution", "capacity"].includes(f.hinges?.mode) ? f.hinges.mode : "none",
            others: othersOf(f.hinges, ["mode", "coefficients"]),
        },
        sections: text(f.sections, "12"),
        traffic,
        factors,
        actions,
        combinations,
        envelopes,
        extra,
    };
}
