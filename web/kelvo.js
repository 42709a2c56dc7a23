// The Kelvo model in the browser: the WebAssembly build of the model's C interface
// (kelvo_model.h), called directly. The module reads and checks the beam file, analyses it and
// superposes the envelopes and finds the extremes of each span; this file only moves text and
// arrays of doubles across.

import createKelvoModule from "./kelvo_wasm.js";

// Codes of kelvo_model.h.
const OK = 0;
const INPUT_ERROR = 1;
const ERROR_PART = { message: 0, source: 1, item: 2, rule: 3 };
const COUNT = { spans: 0, supports: 1, sections: 2, loads: 3, factorSets: 4 };
const SECTION_QUANTITY = {
    x: 0,
    momentLeft: 1,
    momentRight: 2,
    shearLeft: 3,
    shearRight: 4,
    deflection: 5,
};
const SUPPORT_QUANTITY = { position: 10, reaction: 11, moment: 12, settlement: 13 };
const EXTREME_QUANTITY = { moment: 20, shear: 21, deflection: 5 };
const BOUND = { permanent: 0, lower: 1, upper: 2, factoredLower: 5, factoredUpper: 6, leadingLower: 9, leadingUpper: 10, governingLower: 11, governingUpper: 12 };
const ACTIONS = 6;
const ALL = -1;
const TRAFFIC_MODELS = 5;
// Formats of the library's reports (kelvo_report, kelvo_influence_report).
export const REPORT_FORMAT = { text: 0, json: 1, csv: 2 };
// The values that have an influence line: at a support, or at a point of a span.
export const INFLUENCE_QUANTITY = {
    reaction: SUPPORT_QUANTITY.reaction,
    supportMoment: SUPPORT_QUANTITY.moment,
    momentLeft: SECTION_QUANTITY.momentLeft,
    momentRight: SECTION_QUANTITY.momentRight,
    shearLeft: SECTION_QUANTITY.shearLeft,
    shearRight: SECTION_QUANTITY.shearRight,
    deflection: SECTION_QUANTITY.deflection,
};
export const SIDE = { left: -1, at: 0, right: 1 };

export const sectionQuantities = ["momentLeft", "momentRight", "shearLeft", "shearRight", "deflection"];
export const supportQuantities = ["reaction", "moment", "settlement"];
export const extremeQuantities = ["moment", "shear", "deflection"];

// A refusal of a beam: the model's message with the field (item, as the beam file writes it,
// "loads[3].position"; "" for the file as a whole) and the rule it breaks.
export class BeamError extends Error {
    constructor({ status, message, source, item, rule }) {
        super(message);
        this.status = status;
        this.source = source;
        this.item = item;
        this.rule = rule;
    }
}

// Loads the module. options.wasmBinary: the bytes of kelvo_wasm.wasm, for hosts whose loader
// cannot fetch it beside kelvo_wasm.js (Node); the browser fetches it by itself.
export async function loadKelvo(options = {}) {
    const module = await createKelvoModule(options.wasmBinary ? { wasmBinary: options.wasmBinary } : {});
    return new Kelvo(module);
}

export class Kelvo {
    constructor(module) {
        this.m = module;
        this.reportSize = 1 << 16;
    }

    // Reads, checks and analyses the text of a beam file. Returns the results (see readResults)
    // or throws a BeamError; nothing partial either way.
    analyse(text, name = "beam") {
        return this.withModel(text, name, (model) => {
            this.check(model, this.m._kelvo_analyse(model));
            const results = this.readResults(model);
            // The traffic's own results with their placements, as the library's report gives
            // them (its JSON's "traffic": each support's and each span's extremes under the
            // traffic alone, the load model, first axle, heading and spacings of each).
            results.traffic = this.count(model, TRAFFIC_MODELS) > 0 ? JSON.parse(this.reportOf(model, REPORT_FORMAT.json)).traffic : null;
            return results;
        });
    }

    // The report of an analysed handle. A report is written anew by every call, so the buffer is
    // first sized from the last report, and asked for again only when that is too small.
    reportOf(model, format) {
        const text = this.text(model, (buffer, size) => this.m._kelvo_report(model, format, buffer, size), this.reportSize);
        this.reportSize = Math.max(this.reportSize, this.m.lengthBytesUTF8(text) + 4096);
        return text;
    }

    // The beam file as the model writes it back: every field written out, defaults included,
    // numbers that read back as the same doubles. Throws a BeamError for a refused beam.
    beamText(text, name = "beam") {
        return this.withModel(text, name, (model) =>
            this.text(model, (buffer, capacity) => this.m._kelvo_beam_text(model, buffer, capacity)));
    }

    // The influence line of one value (value: {quantity, a key of INFLUENCE_QUANTITY; location,
    // the support 0..n or the span 1..n; x, the abscissa in the span}) at the given positions
    // along the beam: the model's listing (kelvo_influence_listing: the positions ascending, the
    // value's own section added, its two limits there), as points {position, value, side}, and
    // the traffic's placements for the value's maximum and minimum as the library's influence
    // report gives them in its JSON (kelvo_influence_report; null without traffic).
    // Throws a BeamError for a refused beam or value.
    influence(text, name, value, positions) {
        const m = this.m;
        return this.withModel(text, name, (model) => {
            const quantity = INFLUENCE_QUANTITY[value.quantity];
            const where = m._malloc(Math.max(positions.length, 1) * 8);
            const capacity = positions.length + 2;
            const listing = m._malloc(capacity * 3 * 8);
            try {
                m.HEAPF64.set(positions, where / 8);
                const n = m._kelvo_influence_listing(model, quantity, value.location, value.x, where, positions.length, listing, capacity);
                if (n < 0) {
                    this.check(model, m._kelvo_error_status(model));
                }
                const raw = m.HEAPF64.slice(listing / 8, listing / 8 + 3 * n);
                const points = [];
                for (let k = 0; k < n; ++k) {
                    points.push({ position: raw[3 * k], value: raw[3 * k + 1], side: raw[3 * k + 2] });
                }
                let traffic = null;
                if (this.count(model, TRAFFIC_MODELS) > 0) {
                    const json = this.text(model, (buffer, size) =>
                        m._kelvo_influence_report(model, quantity, value.location, value.x, where, positions.length, REPORT_FORMAT.json, buffer, size));
                    traffic = JSON.parse(json).traffic ?? null;
                }
                return { points, traffic };
            } finally {
                m._free(listing);
                m._free(where);
            }
        });
    }

    // The library's report of an influence line in a format of REPORT_FORMAT, the bytes that
    // `kelvo influence` writes for the same positions.
    influenceReport(text, name, value, positions, format) {
        const m = this.m;
        return this.withModel(text, name, (model) => {
            const where = m._malloc(Math.max(positions.length, 1) * 8);
            try {
                m.HEAPF64.set(positions, where / 8);
                return this.text(model, (buffer, size) =>
                    m._kelvo_influence_report(model, INFLUENCE_QUANTITY[value.quantity], value.location, value.x, where, positions.length, format, buffer, size));
            } finally {
                m._free(where);
            }
        });
    }

    // The library's report of the analysed beam in a format of REPORT_FORMAT, the bytes that
    // `kelvo analyse --format` writes (the text report without --format).
    report(text, name, format) {
        const m = this.m;
        return this.withModel(text, name, (model) => {
            this.check(model, m._kelvo_analyse(model));
            return this.reportOf(model, format);
        });
    }

    withModel(text, name, body) {
        const m = this.m;
        const length = m.lengthBytesUTF8(text);
        const textPointer = m._malloc(length + 1);
        const nameLength = m.lengthBytesUTF8(name);
        const namePointer = m._malloc(nameLength + 1);
        let model = 0;
        try {
            m.stringToUTF8(text, textPointer, length + 1);
            m.stringToUTF8(name, namePointer, nameLength + 1);
            model = m._kelvo_model_create(textPointer, length, namePointer);
            if (model === 0) {
                throw new BeamError({ status: 4, message: "out of memory", source: "", item: "", rule: "out of memory" });
            }
            this.check(model, m._kelvo_error_status(model));
            return body(model);
        } finally {
            m._kelvo_model_free(model);
            m._free(namePointer);
            m._free(textPointer);
        }
    }

    check(model, status) {
        if (status === OK) {
            return;
        }
        const part = (p) => this.text(model, (buffer, capacity) => this.m._kelvo_error_text(model, p, buffer, capacity));
        throw new BeamError({
            status,
            message: part(ERROR_PART.message),
            source: part(ERROR_PART.source),
            item: part(ERROR_PART.item),
            rule: part(ERROR_PART.rule),
        });
    }

    // A string that the C interface writes into a buffer: asks its length, then reads it all;
    // with a guess of its size, first tries a buffer of that many bytes.
    text(model, write, guess = 0) {
        if (guess > 0) {
            const buffer = this.m._malloc(guess);
            try {
                const length = write(buffer, guess);
                if (length < 0) {
                    this.check(model, this.m._kelvo_error_status(model));
                    return "";
                }
                if (length < guess) {
                    return this.m.UTF8ToString(buffer, length);
                }
            } finally {
                this.m._free(buffer);
            }
        }
        const length = write(0, 0);
        if (length < 0) {
            this.check(model, this.m._kelvo_error_status(model));
            return "";
        }
        const buffer = this.m._malloc(length + 1);
        try {
            write(buffer, length + 1);
            return this.m.UTF8ToString(buffer, length);
        } finally {
            this.m._free(buffer);
        }
    }

    // Whether the module names what gives the factored bounds (the leading actions of a
    // combination, the governing combination of an envelope): a build of the C interface with
    // kelvo_action_name.
    hasLeading() {
        return typeof this.m._kelvo_action_name === "function";
    }

    count(model, what) {
        const value = this.m._kelvo_count(model, what);
        if (value < 0) {
            this.check(model, this.m._kelvo_error_status(model));
        }
        return value;
    }

    // The envelopes of an analysed model:
    //   spans n, intervals N (sections 0..N of each span), factorSets [names], actions [names]
    //     (empty where the module does not name leading actions);
    //   sections.x: n(N+1) abscissae, span 1 sections 0..N, then span 2, ...;
    //   sections[quantity] for momentLeft, momentRight, shearLeft, shearRight, deflection:
    //     {permanent, lower, upper, factored: [{lower, upper} per set]}, each n(N+1) doubles; with
    //     leading actions, each set's also leadingLower, leadingUpper (indices into actions) and
    //     governingLower, governingUpper (indices into factorSets), -1 for none;
    //   supports.position: n+1 doubles; supports[reaction|moment|settlement]: as above, n+1;
    //   extremes[moment|shear|deflection]: as above, 4n doubles: for span 1 the minimum over the
    //     whole span, its abscissa, the maximum and its abscissa, then span 2, ...; a set's
    //     leading and governing ones give the index at the minimum and at the maximum instead.
    readResults(model) {
        const m = this.m;
        const spans = this.count(model, COUNT.spans);
        const intervals = this.count(model, COUNT.sections);
        const sets = this.count(model, COUNT.factorSets);
        const factorSets = [];
        for (let s = 0; s < sets; ++s) {
            factorSets.push(
                this.text(model, (buffer, capacity) => m._kelvo_factor_set_name(model, s, buffer, capacity)),
            );
        }
        const sectionCount = spans * (intervals + 1);
        const size = Math.max(sectionCount, 4 * spans, spans + 1);
        const pointer = m._malloc(size * 8);
        try {
            const read = (call, quantity, bound, set, count) => {
                this.check(model, call(model, quantity, bound, set, ALL, pointer, size));
                return m.HEAPF64.slice(pointer / 8, pointer / 8 + count);
            };
            // What gives each factored bound, where the module tells (a combination's leading
            // action, an envelope's governing combination: indices into actions and factorSets,
            // -1 for none); the same layout as the bound's values.
            const what = this.hasLeading();
            const bounds = (call, quantity, count) => {
                const b = {
                    permanent: read(call, quantity, BOUND.permanent, 0, count),
                    lower: read(call, quantity, BOUND.lower, 0, count),
                    upper: read(call, quantity, BOUND.upper, 0, count),
                    factored: [],
                };
                for (let s = 0; s < sets; ++s) {
                    const f = {
                        lower: read(call, quantity, BOUND.factoredLower, s, count),
                        upper: read(call, quantity, BOUND.factoredUpper, s, count),
                    };
                    if (what) {
                        for (const key of ["leadingLower", "leadingUpper", "governingLower", "governingUpper"]) {
                            f[key] = read(call, quantity, BOUND[key], s, count);
                        }
                    }
                    b.factored.push(f);
                }
                return b;
            };
            const sectionCall = m._kelvo_section_values;
            const supportCall = m._kelvo_support_values;
            const extremeCall = m._kelvo_span_extremes;
            const sections = { x: read(sectionCall, SECTION_QUANTITY.x, BOUND.permanent, 0, sectionCount) };
            for (const q of sectionQuantities) {
                sections[q] = bounds(sectionCall, SECTION_QUANTITY[q], sectionCount);
            }
            const supports = {
                position: read(supportCall, SUPPORT_QUANTITY.position, BOUND.permanent, 0, spans + 1),
            };
            for (const q of supportQuantities) {
                supports[q] = bounds(supportCall, SUPPORT_QUANTITY[q], spans + 1);
            }
            const extremes = {};
            for (const q of extremeQuantities) {
                extremes[q] = bounds(extremeCall, EXTREME_QUANTITY[q], 4 * spans);
            }
            const actions = [];
            if (what) {
                const count = this.count(model, ACTIONS);
                for (let a = 0; a < count; ++a) {
                    actions.push(this.text(model, (buffer, capacity) => m._kelvo_action_name(model, a, buffer, capacity)));
                }
            }
            return { spans, intervals, factorSets, actions, sections, supports, extremes };
        } finally {
            m._free(pointer);
        }
    }
}

export { INPUT_ERROR };
