// The drawings of the page, as SVG text with inline styles (so that an exported file stands on
// its own): the beam with its supports, end restraints and loads, and the envelopes of moment,
// shear and deflection. Values come from the model; this file only places them.

import { sectionIndex } from "./results.js";

export const width = 820;
const left = 92;
const right = 24;
const plotWidth = width - left - right;

// The line style of each bound: told apart by dashes as well as by colour.
export const boundStyles = {
    upper: { label: "upper", stroke: "#b3261e", dash: "", width: 2.2 },
    lower: { label: "lower", stroke: "#1c4fa1", dash: "9 4", width: 2.2 },
    permanent: { label: "permanent", stroke: "#222", dash: "2 3", width: 1.6 },
    factoredUpper: { label: "factored upper", stroke: "#7b3fa0", dash: "12 3 2 3", width: 1.4 },
    factoredLower: { label: "factored lower", stroke: "#2e7d32", dash: "4 2", width: 1.4 },
};

function esc(text) {
    return String(text).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
}

function num(v) {
    return Number.isInteger(v) ? String(v) : v.toFixed(2);
}

// A number for people: six significant digits at most, no trailing zeros; a value below
// scale·1e-9 (the rounding noise of a pinned end beside the values of its table) reads 0.
export function display(v, scale = 0) {
    if (Math.abs(v) <= Math.abs(scale) * 1e-9 || v === 0) {
        return "0";
    }
    const a = Math.abs(v);
    if (a >= 1e-4 && a < 1e9) {
        return String(Number(v.toPrecision(6)));
    }
    return v.toExponential(5).replace(/\.?0+e/, "e");
}

function unitText(unit) {
    return unit ? ` ${unit}` : "";
}

export function unitsOf(units) {
    const f = units.force || "";
    const l = units.length || "";
    const both = f && l;
    return {
        length: l,
        force: f,
        moment: both ? `${f}·${l}` : "",
        distributed: both ? `${f}/${l}` : "",
    };
}

function line(x1, y1, x2, y2, style = 'stroke="#222" stroke-width="1.2"') {
    return `<line x1="${num(x1)}" y1="${num(y1)}" x2="${num(x2)}" y2="${num(y2)}" ${style}/>`;
}

function text(x, y, content, anchor = "middle", extra = "") {
    return `<text x="${num(x)}" y="${num(y)}" text-anchor="${anchor}" font-family="sans-serif" font-size="11" fill="#111" ${extra}>${esc(content)}</text>`;
}

function arrowHead(x, y, direction) {
    // direction: +1 points down, -1 points up.
    return `<path d="M${num(x)} ${num(y)} l-4 ${-6 * direction} h8 z" fill="#222"/>`;
}

// The beam of a beam file accepted by the model (its parsed JSON) with its loads above it.
export function beamSvg(beam, units) {
    const u = unitsOf(units);
    const lengths = beam.spans.map((s) => s.length);
    const total = lengths.reduce((a, b) => a + b, 0);
    const starts = [0];
    for (const l of lengths) {
        starts.push(starts[starts.length - 1] + l);
    }
    const X = (pos) => left + (pos / total) * plotWidth;
    const loads = beam.loads ?? [];
    const rowHeight = 26;
    const top = 16;
    const beamY = top + rowHeight * Math.max(loads.filter((l) => l.kind !== "settlement").length, 1) + 10;
    const height = beamY + 70;
    const parts = [];
    parts.push(`<rect x="${left}" y="${beamY - 2}" width="${plotWidth}" height="4" fill="#222"/>`);
    // Supports: a triangle each, with a spring below it when the support is elastic.
    beam.spans.forEach((_, i) => {
        const mid = X(starts[i] + lengths[i] / 2);
        parts.push(text(mid, beamY + 52, `span ${i + 1}: ${lengths[i]}${unitText(u.length)}`));
    });
    starts.forEach((pos, j) => {
        const x = X(pos);
        const flexibility = beam.supports?.[j]?.flexibility ?? 0;
        parts.push(`<path d="M${num(x)} ${beamY + 2} l-7 12 h14 z" fill="none" stroke="#222" stroke-width="1.2"/>`);
        if (flexibility > 0) {
            parts.push(
                `<path d="M${num(x)} ${beamY + 14} l-5 3 l10 4 l-10 4 l10 4 l-5 3" fill="none" stroke="#222" stroke-width="1.1"/>`,
            );
            parts.push(line(x - 8, beamY + 32, x + 8, beamY + 32));
        } else {
            parts.push(line(x - 9, beamY + 15, x + 9, beamY + 15));
        }
        parts.push(text(x, beamY + 44, String(j), "middle", 'font-size="10" fill="#555"'));
    });
    // End restraints: a wall for a fixed end, a coil for an elastic one; a pinned end has none.
    for (const [side, x, dir] of [
        ["left", X(0), -1],
        ["right", X(total), 1],
    ]) {
        const end = beam.ends?.[side] ?? "pinned";
        if (end === "fixed") {
            parts.push(line(x, beamY - 16, x, beamY + 16, 'stroke="#222" stroke-width="2.5"'));
            for (let k = -16; k < 16; k += 6) {
                parts.push(line(x, beamY + k, x + 6 * dir, beamY + k + 6, 'stroke="#222" stroke-width="1"'));
            }
        } else if (end !== "pinned") {
            parts.push(
                `<path d="M${num(x)} ${beamY} a6 6 0 1 ${dir > 0 ? 1 : 0} ${num(8 * dir)} -8" fill="none" stroke="#222" stroke-width="1.4"/>`,
            );
        }
    }
    let row = 0;
    loads.forEach((load) => {
        const dashed = load.category === "variable" ? 'stroke-dasharray="5 3"' : "";
        const stroke = `stroke="#222" stroke-width="1.2" ${dashed}`;
        const title = `<title>${esc(`loads[${loads.indexOf(load)}]: ${load.kind}, ${load.category}${load.group ? `, group ${load.group}` : ""}`)}</title>`;
        if (load.kind === "settlement") {
            const x = X(starts[load.support]);
            parts.push(`<g>${title}${line(x + 14, beamY + 8, x + 14, beamY + 30, stroke)}${arrowHead(x + 14, beamY + 34, 1)}`);
            parts.push(`${text(x + 18, beamY + 28, `${load.value}${unitText(u.length)}`, "start")}</g>`);
            return;
        }
        const y = top + rowHeight * row + 12;
        row += 1;
        const spans = load.span === "all" ? lengths.map((_, i) => i + 1) : [load.span];
        const group = [title];
        for (const s of spans) {
            const a = starts[s - 1];
            if (load.kind === "uniform") {
                group.push(
                    `<rect x="${num(X(a))}" y="${num(y - 8)}" width="${num(X(a + lengths[s - 1]) - X(a))}" height="8" fill="#ddd" ${stroke}/>`,
                );
            } else if (load.kind === "point") {
                const x = X(a + load.position);
                const down = load.value >= 0 ? 1 : -1;
                group.push(line(x, y - 8, x, beamY - 4, stroke));
                group.push(arrowHead(x, down > 0 ? beamY - 3 : y - 8, down > 0 ? 1 : -1));
            } else if (load.kind === "couple") {
                const x = X(a + load.position);
                const clockwise = load.value >= 0;
                group.push(
                    `<path d="M${num(x - 9)} ${beamY - 4} a9 9 0 1 1 18 0" fill="none" ${stroke}/>`,
                    `<path d="M${num(clockwise ? x + 9 : x - 9)} ${beamY - 1} l-4 -7 h8 z" fill="#222"/>`,
                    line(x, y - 4, x, beamY - 14, 'stroke="#999" stroke-width="0.8"'),
                );
            } else if (load.kind === "linear") {
                const peak = Math.max(Math.abs(load.start), Math.abs(load.end)) || 1;
                const x0 = X(a + load.position);
                const x1 = X(a + load.position + load.length);
                const h0 = (14 * Math.abs(load.start)) / peak;
                const h1 = (14 * Math.abs(load.end)) / peak;
                group.push(
                    `<path d="M${num(x0)} ${num(y + 4)} L${num(x0)} ${num(y + 4 - h0)} L${num(x1)} ${num(y + 4 - h1)} L${num(x1)} ${num(y + 4)} z" fill="#ddd" ${stroke}/>`,
                );
            }
        }
        const firstSpan = spans[0];
        const labelX =
            load.kind === "uniform" || load.span === "all"
                ? X(starts[firstSpan - 1]) + 4
                : X(starts[firstSpan - 1] + (load.position ?? 0)) + 6;
        const value =
            load.kind === "linear"
                ? `${load.start} to ${load.end}${unitText(u.distributed)}`
                : `${load.value}${unitText({ uniform: u.distributed, point: u.force, couple: u.moment }[load.kind])}`;
        group.push(text(labelX, y - 11, value, "start"));
        parts.push(`<g>${group.join("")}</g>`);
    });
    return {
        height,
        svg: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" aria-labelledby="beam-caption">${parts.join("")}</svg>`,
    };
}

const panels = [
    { quantity: "moment", names: ["momentLeft", "momentRight"], title: "Bending moment", unit: "moment", up: 1, note: "sagging up" },
    { quantity: "shear", names: ["shearLeft", "shearRight"], title: "Shear force", unit: "force", up: 1, note: "" },
    { quantity: "deflection", names: ["deflection"], title: "Deflection", unit: "length", up: -1, note: "downward drawn down" },
];
const panelHeight = 150;
const panelGap = 46;

// The envelopes of the results, the bounds of bounds (see boundStyles; factorSet: the index of
// the set whose factored bounds are drawn, or null). Returns the SVG text and the geometry the
// page needs to place its reading cursor.
export function diagramsSvg(results, factorSet, units) {
    const u = unitsOf(units);
    const positions = results.supports.position;
    const total = positions[positions.length - 1];
    const X = (pos) => left + (pos / total) * plotWidth;
    const bounds = ["permanent", "lower", "upper"];
    if (factorSet !== null) {
        bounds.push("factoredLower", "factoredUpper");
    }
    const arrayOf = (record, bound) =>
        bound === "factoredLower"
            ? record.factored[factorSet].lower
            : bound === "factoredUpper"
            ? record.factored[factorSet].upper
            : record[bound];
    const parts = [];
    const height = panels.length * (panelHeight + panelGap) + 10;
    panels.forEach((panel, p) => {
        const top = 28 + p * (panelHeight + panelGap);
        let lo = 0;
        let hi = 0;
        for (const name of panel.names) {
            for (const b of bounds) {
                for (const v of arrayOf(results.sections[name], b)) {
                    const w = panel.up * v;
                    lo = Math.min(lo, w);
                    hi = Math.max(hi, w);
                }
            }
        }
        if (hi - lo === 0) {
            hi = 1;
            lo = -1;
        }
        const Y = (v) => top + ((hi - panel.up * v) / (hi - lo)) * panelHeight;
        const unit = u[panel.unit];
        parts.push(
            text(left, top - 12, `${panel.title}${unit ? ` (${unit})` : ""}${panel.note ? `, ${panel.note}` : ""}`, "start", 'font-size="12" font-weight="bold"'),
        );
        parts.push(`<rect x="${left}" y="${top}" width="${plotWidth}" height="${panelHeight}" fill="none" stroke="#bbb" stroke-width="0.8"/>`);
        positions.forEach((pos) => parts.push(line(X(pos), top, X(pos), top + panelHeight, 'stroke="#bbb" stroke-width="0.8" stroke-dasharray="3 3"')));
        parts.push(line(left, Y(0), left + plotWidth, Y(0), 'stroke="#666" stroke-width="1"'));
        const scale = Math.max(Math.abs(lo), Math.abs(hi));
        parts.push(text(left - 6, top + 4, display(panel.up * hi, scale), "end"));
        parts.push(text(left - 6, top + panelHeight, display(panel.up * lo, scale), "end"));
        parts.push(text(left - 6, Y(0) + 4, "0", "end"));
        for (const b of bounds) {
            const style = boundStyles[b];
            const points = [];
            for (let s = 1; s <= results.spans; ++s) {
                for (let i = 0; i <= results.intervals; ++i) {
                    const k = sectionIndex(results, s, i);
                    const x = X(positions[s - 1] + results.sections.x[k]);
                    for (const name of panel.names) {
                        points.push(`${x.toFixed(2)},${Y(arrayOf(results.sections[name], b)[k]).toFixed(2)}`);
                    }
                }
            }
            parts.push(
                `<polyline data-bound="${b}" data-quantity="${panel.quantity}" points="${points.join(" ")}" fill="none" stroke="${style.stroke}" stroke-width="${style.width}"${style.dash ? ` stroke-dasharray="${style.dash}"` : ""} stroke-linejoin="round"/>`,
            );
        }
    });
    parts.push(`<line id="cursor" x1="0" y1="20" x2="0" y2="${height - 20}" stroke="#000" stroke-width="1" visibility="hidden"/>`);
    return {
        svg: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" aria-label="Envelopes of bending moment, shear force and deflection">${parts.join("")}</svg>`,
        height,
        X,
        fromPixel: (px) => ((px - left) / plotWidth) * total,
        // The quantity of the panel at a height of the drawing.
        panelAt: (py) => panels[Math.max(0, Math.min(panels.length - 1, Math.floor((py - 28 + panelGap / 2) / (panelHeight + panelGap))))].quantity,
    };
}

// The key to the line styles.
export function legendSvg(bounds) {
    const items = bounds.map((b, i) => {
        const s = boundStyles[b];
        const x = 10 + i * 150;
        return `${line(x, 10, x + 40, 10, `stroke="${s.stroke}" stroke-width="${s.width}"${s.dash ? ` stroke-dasharray="${s.dash}"` : ""}`)}${text(x + 46, 14, s.label, "start")}`;
    });
    return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} 22" width="${width}" height="22" role="img" aria-label="Key: ${bounds.map((b) => `${boundStyles[b].label} ${boundStyles[b].dash ? "dashed" : "solid"}`).join(", ")}">${items.join("")}</svg>`;
}

// The influence line of one value (kelvo.js influence: the model's listing and the traffic's
// placements) under the beam, on the beam drawing's scale along the beam: the line, its zero,
// the supports, and for the traffic's maximum and minimum the axles of the placement (arrows
// above the line for the maximum, below it for the minimum) and the loaded lengths of its lane
// load (bars on the axis), each with its value. loaded: {max, min}, each a list of [from, to]
// along the beam, or empty. Returns the SVG text and the geometry of its reading cursor.
export function influenceSvg(influence, supports, units, title, unit, loaded) {
    const total = supports[supports.length - 1];
    const X = (pos) => left + (pos / total) * plotWidth;
    const top = 40;
    const plotHeight = 150;
    const height = top + plotHeight + 52;
    let lo = 0;
    let hi = 0;
    for (const p of influence.points) {
        lo = Math.min(lo, p.value);
        hi = Math.max(hi, p.value);
    }
    if (hi - lo === 0) {
        hi = 1;
        lo = -1;
    }
    const Y = (v) => top + ((hi - v) / (hi - lo)) * plotHeight;
    const parts = [];
    parts.push(text(left, 14, `${title}${unit ? ` (${unit})` : ""}`, "start", 'font-size="12" font-weight="bold"'));
    parts.push(`<rect x="${left}" y="${top}" width="${plotWidth}" height="${plotHeight}" fill="none" stroke="#bbb" stroke-width="0.8"/>`);
    supports.forEach((pos, j) => {
        parts.push(line(X(pos), top, X(pos), top + plotHeight, 'stroke="#bbb" stroke-width="0.8" stroke-dasharray="3 3"'));
        parts.push(text(X(pos), top + plotHeight + 14, String(j), "middle", 'font-size="10" fill="#555"'));
    });
    const scale = Math.max(Math.abs(lo), Math.abs(hi));
    parts.push(text(left - 6, top + 4, display(hi, scale), "end"));
    parts.push(text(left - 6, top + plotHeight, display(lo, scale), "end"));
    parts.push(line(left, Y(0), left + plotWidth, Y(0), 'stroke="#666" stroke-width="1"'));
    const styles = {
        max: { stroke: boundStyles.upper.stroke, dash: "", label: "maximum" },
        min: { stroke: boundStyles.lower.stroke, dash: ' stroke-dasharray="6 3"', label: "minimum" },
    };
    for (const [which, style] of Object.entries(styles)) {
        for (const [from, to] of loaded?.[which] ?? []) {
            const y = which === "max" ? Y(0) - 3 : Y(0) + 3;
            parts.push(
                `<line data-loaded="${which}" x1="${num(X(from))}" y1="${num(y)}" x2="${num(X(to))}" y2="${num(y)}" stroke="${style.stroke}" stroke-width="5" stroke-opacity="0.45"${style.dash}><title>${esc(`lane load for the ${style.label}: ${display(from)} to ${display(to)}`)}</title></line>`,
            );
        }
        const placement = influence.traffic?.[which];
        for (const axle of placement?.axles ?? []) {
            const x = X(axle);
            if (which === "max") {
                parts.push(`<g data-axle="max">${line(x, top - 16, x, top - 4, `stroke="${style.stroke}" stroke-width="1.6"`)}<path d="M${num(x)} ${top - 1} l-4 -6 h8 z" fill="${style.stroke}"/></g>`);
            } else {
                const y = top + plotHeight + 20;
                parts.push(`<g data-axle="min">${line(x, y, x, y + 12, `stroke="${style.stroke}" stroke-width="1.6"${style.dash}`)}<path d="M${num(x)} ${y + 15} l-4 -6 h8 z" fill="${style.stroke}"/></g>`);
            }
        }
    }
    const points = influence.points.map((p) => `${X(p.position).toFixed(2)},${Y(p.value).toFixed(2)}`);
    parts.push(`<polyline data-influence="line" points="${points.join(" ")}" fill="none" stroke="#222" stroke-width="1.8" stroke-linejoin="round"/>`);
    parts.push(`<line id="influence-cursor" x1="0" y1="${top}" x2="0" y2="${top + plotHeight}" stroke="#000" stroke-width="1" visibility="hidden"/>`);
    return {
        height,
        X,
        svg: `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" aria-label="${esc(`Influence line of ${title}`)}">${parts.join("")}</svg>`,
        fromPixel: (px) => ((px - left) / plotWidth) * total,
    };
}
