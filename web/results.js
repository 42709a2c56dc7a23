// Reading the envelopes of an analysis (kelvo.js readResults) for display: the values of one
// span, the extremes the page lists, the CSV export. No value is computed here; the page only
// picks among those of the model.

export const quantities = {
    moment: ["momentLeft", "momentRight"],
    shear: ["shearLeft", "shearRight"],
    deflection: ["deflection"],
};

// The index of section i (0..N) of span s (1..n) in the arrays of the results.
export function sectionIndex(results, s, i) {
    return (s - 1) * (results.intervals + 1) + i;
}

// The bound arrays of a result record for a choice of bounds: permanent, lower, upper and, with
// a set of partial factors (its index), the factored lower and upper.
export function boundArrays(record, factorSet) {
    const out = { permanent: record.permanent, lower: record.lower, upper: record.upper };
    if (factorSet !== null && factorSet !== undefined && record.factored[factorSet]) {
        out.factoredLower = record.factored[factorSet].lower;
        out.factoredUpper = record.factored[factorSet].upper;
    }
    return out;
}

// The extremes of a quantity on span s, as the kelvo command's report lists them: the largest
// upper bound and the smallest lower bound over the sections, the value just left of a section
// before the one just right, the first section winning a tie; with the abscissa of each.
export function spanExtremes(results, s, quantity) {
    const e = { maximum: 0, maximumAt: 0, minimum: 0, minimumAt: 0 };
    let first = true;
    for (let i = 0; i <= results.intervals; ++i) {
        const k = sectionIndex(results, s, i);
        const x = results.sections.x[k];
        for (const name of quantities[quantity]) {
            const record = results.sections[name];
            if (first || record.upper[k] > e.maximum) {
                e.maximum = record.upper[k];
                e.maximumAt = x;
            }
            if (first || record.lower[k] < e.minimum) {
                e.minimum = record.lower[k];
                e.minimumAt = x;
            }
            first = false;
        }
    }
    return e;
}

// Whether every value is a finite number: a beam whose loads, lengths and stiffnesses together
// overflow a double gives infinities or NaN, which the page refuses to draw.
export function allFinite(results) {
    const records = [
        ...Object.keys(results.sections)
            .filter((q) => q !== "x")
            .map((q) => results.sections[q]),
        ...["reaction", "moment", "settlement"].map((q) => results.supports[q]),
    ];
    for (const r of records) {
        for (const a of [r.permanent, r.lower, r.upper, ...r.factored.flatMap((f) => [f.lower, f.upper])]) {
            for (const v of a) {
                if (!Number.isFinite(v)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// A number in its shortest form that reads back as the same double.
export function numberText(v) {
    return Object.is(v, -0) ? "-0" : String(v);
}

function csvField(text) {
    return /[",\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

// The results as CSV, in the layout of `kelvo analyse --format csv`: one row per value,
// record,number,x,quantity,permanent,lower,upper and a lower and an upper column per set of
// partial factors.
export function resultsCsv(results) {
    const header = ["record", "number", "x", "quantity", "permanent", "lower", "upper"];
    for (const name of results.factorSets) {
        header.push(csvField(`${name} lower`), csvField(`${name} upper`));
    }
    const rows = [header.join(",")];
    const row = (record, number, x, quantity, r, k) => {
        const fields = [record, number, numberText(x), quantity, r.permanent[k], r.lower[k], r.upper[k]];
        for (const f of r.factored) {
            fields.push(f.lower[k], f.upper[k]);
        }
        rows.push(fields.map((v) => (typeof v === "number" ? numberText(v) : v)).join(","));
    };
    for (let j = 0; j <= results.spans; ++j) {
        for (const q of ["reaction", "moment", "settlement"]) {
            row("support", j, results.supports.position[j], q, results.supports[q], j);
        }
    }
    const names = {
        momentLeft: "moment_left",
        momentRight: "moment_right",
        shearLeft: "shear_left",
        shearRight: "shear_right",
        deflection: "deflection",
    };
    for (let s = 1; s <= results.spans; ++s) {
        for (let i = 0; i <= results.intervals; ++i) {
            const k = sectionIndex(results, s, i);
            for (const q of Object.keys(names)) {
                row("section", s, results.sections.x[k], names[q], results.sections[q], k);
            }
        }
    }
    return rows.join("\n") + "\n";
}
