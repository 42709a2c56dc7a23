// Reading the results of an analysis (kelvo.js readResults) for display: the values of one
// span, the extremes the page lists, the positions of the influence lines. No value is computed
// here; the page only picks among those of the model. The exports are the library's reports
// (kelvo.js report), not written here.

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
// With a set of factors (its index), the set's factored extremes beside them.
export function reportedExtremes(results, s, quantity, factorSet = null) {
    const e = results.extremes[quantity];
    const k = 4 * (s - 1);
    const out = { minimum: e.lower[k], minimumAt: e.lower[k + 1], maximum: e.upper[k + 2], maximumAt: e.upper[k + 3] };
    const f = factorSet === null ? undefined : e.factored[factorSet];
    if (f) {
        Object.assign(out, { factoredMinimum: f.lower[k], factoredMinimumAt: f.lower[k + 1], factoredMaximum: f.upper[k + 2], factoredMaximumAt: f.upper[k + 3] });
    }
    return out;
}

// What gives a factored bound at index k of a set's record (side "Lower" or "Upper"), where the
// module tells: the leading action's name (null where none leads: fixed factors, a set of partial
// factors, no variable action acting) and, for an envelope, its governing combination's name
// (null otherwise); undefined where the module does not tell.
export function whatGives(results, factored, k, side) {
    const leading = factored?.[`leading${side}`];
    if (!leading) {
        return undefined;
    }
    const governing = factored[`governing${side}`][k];
    return {
        leading: leading[k] >= 0 ? results.actions[leading[k]] : null,
        governing: governing >= 0 ? results.factorSets[governing] : null,
    };
}

// The text of what gives a bound: "snow", "snow (6.10b)" for an envelope, "none" where no action
// leads.
export function whatGivesText(what) {
    if (!what) {
        return "";
    }
    const leading = what.leading ?? "none";
    return what.governing ? `${leading} (${what.governing})` : leading;
}

// A number in its shortest form that reads back as the same double.
export function numberText(v) {
    return Object.is(v, -0) ? "-0" : String(v);
}

// The positions of the page's influence lines along the beam: 400 equal steps over its length
// and every support (the listing adds the value's own section). `kelvo influence --step` with the
// same step lists the same points.
export const influenceSteps = 400;
export function influenceStep(supportPositions) {
    return supportPositions[supportPositions.length - 1] / influenceSteps;
}
export function influencePositions(supportPositions) {
    const total = supportPositions[supportPositions.length - 1];
    const step = influenceStep(supportPositions);
    const positions = [];
    const count = Math.floor(total / step);
    for (let i = 0; i <= count; ++i) {
        positions.push(Math.min(i * step, total));
    }
    positions.push(...supportPositions);
    return positions;
}
