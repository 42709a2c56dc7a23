// Reading the results of an analysis (kelvo.js readResults) for display: the values of one
// span, the extremes the page lists, the CSV export. No value is computed here (the abscissa
// along the beam of the CSV is the command's sum, its span's start plus the section's x); the
// page only picks among those of the model.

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

// The extremes of a quantity on span s (1..n) that the kelvo command's report lists: the model's
// smallest lower bound and largest upper bound over the whole span, with their abscissae.
export function reportedExtremes(results, s, quantity) {
    const e = results.extremes[quantity];
    const k = 4 * (s - 1);
    return { minimum: e.lower[k], minimumAt: e.lower[k + 1], maximum: e.upper[k + 2], maximumAt: e.upper[k + 3] };
}

// A number in its shortest form that reads back as the same double.
export function numberText(v) {
    return Object.is(v, -0) ? "-0" : String(v);
}

function csvField(text) {
    return /[",\n\r]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

// The results as CSV, in the layout of `kelvo analyse --format csv`: one row per value,
// record,number,x_global,x_local,quantity,permanent,lower,upper and a lower and an upper column
// per set of partial factors; x_global along the beam from support 0, x_local from the left
// support of the span (empty for a support, which ends one span and starts the next). The rows
// are the command's support and section rows, whose bounds hold the traffic; the traffic's own
// rows of the command's report are not among them.
export function resultsCsv(results) {
    const header = ["record", "number", "x_global", "x_local", "quantity", "permanent", "lower", "upper"];
    for (const name of results.factorSets) {
        header.push(`${csvField(name)} lower`, `${csvField(name)} upper`);
    }
    const rows = [header.join(",")];
    // x + 0 writes a negative zero as 0, as the command does for abscissae.
    const row = (record, number, global, local, quantity, r, k) => {
        const fields = [record, number, numberText(global + 0), local === null ? "" : numberText(local + 0), quantity];
        fields.push(r.permanent[k], r.lower[k], r.upper[k]);
        for (const f of r.factored) {
            fields.push(f.lower[k], f.upper[k]);
        }
        rows.push(fields.map((v) => (typeof v === "number" ? numberText(v) : v)).join(","));
    };
    for (let j = 0; j <= results.spans; ++j) {
        for (const q of ["reaction", "moment", "settlement"]) {
            row("support", j, results.supports.position[j], null, q, results.supports[q], j);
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
        const start = results.supports.position[s - 1];
        for (let i = 0; i <= results.intervals; ++i) {
            const k = sectionIndex(results, s, i);
            const x = results.sections.x[k];
            for (const q of Object.keys(names)) {
                row("section", s, start + x, x, names[q], results.sections[q], k);
            }
        }
    }
    return rows.join("\n") + "\n";
}
