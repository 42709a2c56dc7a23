// The page in headless Chromium, served from the built folder on the loopback address with every
// other address refused: the bridge deck entered through the editor shows the command's
// extremes and support results, a broken field shows the model's message beside it while the
// results stay, beam files open and save, the exports download, the diagrams read by keyboard;
// the bridge under traffic shows the command's factored bounds of each set, its traffic factors
// are edited and refused like every other field, and every bundled example opened and saved is
// reported by the command as the original. Reports (does not assert) the time per edit; saves a
// screenshot.
//
// Environment: KELVO_WEB_SITE (build/web), KELVO_COMMAND (kelvo), KELVO_PLAYWRIGHT (the folder of
// the playwright-core package), KELVO_CHROMIUM (the browser), KELVO_WEB_TEST_OUTPUT (a folder for
// the screenshot and the timings).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { createReadStream, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";

const site = process.env.KELVO_WEB_SITE;
const command = process.env.KELVO_COMMAND;
const output = process.env.KELVO_WEB_TEST_OUTPUT ?? tmpdir();
const { chromium } = await import(pathToFileURL(join(process.env.KELVO_PLAYWRIGHT, "index.mjs")));

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".wasm": "application/wasm" };

// A plain static server of the built folder, as any web server would serve it.
function serve(folder) {
    const server = createServer((request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
        let file = join(folder, path);
        try {
            if (statSync(file).isDirectory()) {
                file = join(file, "index.html");
            }
            statSync(file);
        } catch {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
        createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

let server;
let context;
let page;
let origin;
const outside = [];
const pageErrors = [];

before(async () => {
    server = await serve(site);
    origin = `http://127.0.0.1:${server.address().port}`;
    context = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), "kelvo-chromium-")), {
        executablePath: process.env.KELVO_CHROMIUM,
        headless: true,
        chromiumSandbox: process.getuid?.() !== 0,
        acceptDownloads: true,
        viewport: { width: 1600, height: 1200 },
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    // The network is off for the page: only the loopback server answers.
    await context.route("**/*", (route) => {
        if (route.request().url().startsWith(origin)) {
            return route.continue();
        }
        outside.push(route.request().url());
        return route.abort();
    });
    page = context.pages()[0] ?? (await context.newPage());
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => document.body.dataset.ready);
    assert.equal(await page.evaluate(() => document.body.dataset.ready), "true");
});

after(async () => {
    await context?.close();
    server?.close();
    assert.deepEqual(outside, [], "requests beyond the loopback server");
    assert.deepEqual(pageErrors, [], "errors of the page's scripts");
});

function commandJson(path) {
    return JSON.parse(execFileSync(command, ["analyse", path, "--format", "json"], { encoding: "utf8" }));
}

// Every extreme and support value the page shows, by its cell's exact value.
async function shownValues() {
    return page.evaluate(() => {
        const read = (selector, key) =>
            Object.fromEntries([...document.querySelectorAll(selector)].map((c) => [key(c.dataset), { value: c.dataset.value, text: c.textContent }]));
        return {
            extremes: read("#extremes td[data-extreme]", (d) => `${d.span}.${d.quantity}.${d.extreme}`),
            supports: read("#supports-results td[data-bound]", (d) => `${d.support}.${d.quantity}.${d.bound}`),
            updates: window.kelvoPage.updates,
        };
    });
}

// The shown values against the command's report: each exact, each printed as its value; the
// factored bounds of the set chosen on the page (by default the first the report lists: a
// combination for a file without sets of partial factors).
function sameAsCommand(shown, json, set = Object.keys(json.supports[0].reaction.factored ?? {})[0]) {
    let count = 0;
    const check = (key, expected) => {
        const cell = shown.extremes[key] ?? shown.supports[key];
        assert.ok(cell, `${key} is shown`);
        assert.ok(Object.is(Number(cell.value), expected), `${key}: page ${cell.value}, command ${expected}`);
        const printed = Number(cell.text);
        assert.ok(printed === 0 || Math.abs(printed - expected) <= 1e-5 * Math.abs(expected), `${key}: printed ${cell.text} for ${expected}`);
        count += 1;
    };
    json.spans.forEach((span) => {
        for (const q of ["moment", "shear", "deflection"]) {
            const e = span.extremes[q];
            check(`${span.span}.${q}.maximum`, e.upper.value);
            check(`${span.span}.${q}.maximumAt`, e.upper.x);
            check(`${span.span}.${q}.minimum`, e.lower.value);
            check(`${span.span}.${q}.minimumAt`, e.lower.x);
            if (set !== undefined) {
                const f = e.factored[set];
                check(`${span.span}.${q}.factoredMaximum`, f.upper.value);
                check(`${span.span}.${q}.factoredMaximumAt`, f.upper.x);
                check(`${span.span}.${q}.factoredMinimum`, f.lower.value);
                check(`${span.span}.${q}.factoredMinimumAt`, f.lower.x);
            }
        }
    });
    json.supports.forEach((s, j) => {
        for (const q of ["reaction", "moment", "settlement"]) {
            for (const b of ["permanent", "lower", "upper"]) {
                check(`${j}.${q}.${b}`, s[q][b]);
            }
            // A beam without sets of factors shows no factored bounds.
            if (set !== undefined) {
                check(`${j}.${q}.factoredLower`, s[q].factored[set].lower);
                check(`${j}.${q}.factoredUpper`, s[q].factored[set].upper);
            }
        }
    });
    assert.equal(Object.keys(shown.extremes).length + Object.keys(shown.supports).length, count, "no other values shown");
}

// The traffic's own results shown against the command's report: every extreme at each support and
// over each span, its abscissa, first axle and the value beside it exact, its load model named.
async function sameTrafficAsCommand(json) {
    const cells = await page.evaluate(() =>
        Object.fromEntries([...document.querySelectorAll("#traffic-results td[data-traffic]")].map((c) => [`${c.dataset.traffic}.${c.dataset.field}`, c.dataset.value ?? c.textContent])),
    );
    let count = 0;
    const check = (key, e) => {
        for (const field of ["value", "x", "position", "coexisting"]) {
            if (e[field] !== undefined) {
                assert.ok(Object.is(Number(cells[`${key}.${field}`]), e[field]), `${key}.${field}: page ${cells[`${key}.${field}`]}, command ${e[field]}`);
                count += 1;
            }
        }
        assert.equal(cells[`${key}.model`], e.model ?? "none makes it worse", `${key}: the load model`);
        count += 1;
    };
    for (const s of json.traffic.supports) {
        for (const q of ["reaction", "moment"]) {
            for (const which of ["max", "min"]) {
                check(`support.${s.support}.${q}.${which}`, s[q][which]);
            }
        }
    }
    for (const s of json.traffic.spans) {
        for (const q of ["moment", "shear", "deflection"]) {
            for (const which of ["max", "min"]) {
                check(`span.${s.span}.${q}.${which}`, s.extremes[q][which]);
            }
        }
    }
    assert.equal(Object.keys(cells).filter((k) => !k.endsWith(".spacings")).length, count, "no other values shown");
}

const field = (item) => page.locator(`#editor [data-item="${item}"]`);

// A beam with actions, combinations of both forms and an envelope. Until the beam-file reader
// reads actions (the command refuses "actions" as a field it does not know), the tests of it are
// skipped, saying so.
const actionsBeam = new URL("./actions_beam.json", import.meta.url).pathname;
const actionsRead = !/actions: unknown field/.test(spawnSync(command, ["analyse", actionsBeam], { encoding: "utf8" }).stderr);

async function typeInto(item, text) {
    await field(item).fill(text);
}

test("the bridge deck entered through the editor shows the command's extremes and support results", async () => {
    await page.click("#new");
    await typeInto("title", "Three-span bridge deck");
    await page.getByRole("button", { name: "Add span" }).click();
    await page.getByRole("button", { name: "Add span" }).click();
    const spans = [["6.0", "3.0e7", "0.004"], ["8.0", "3.0e7", "0.004"], ["6.0", "3.0e7", "0.004"]];
    for (const [i, [length, E, I]] of spans.entries()) {
        await page.getByLabel(`Span ${i + 1} length (m)`).fill(length);
        await page.getByLabel(`Span ${i + 1} E`).fill(E);
        await page.getByLabel(`Span ${i + 1} I`).fill(I);
    }
    const loads = [
        { kind: "uniform", span: "all", value: "12.0", category: "permanent" },
        { kind: "uniform", span: "all", value: "8.0", category: "variable" },
        { kind: "point", span: "2", value: "50.0", position: "4.0", category: "variable" },
    ];
    for (const [i, load] of loads.entries()) {
        await page.getByRole("button", { name: "Add load" }).click();
        await page.getByLabel(`Load ${i + 1} kind`).selectOption(load.kind);
        await typeInto(`loads[${i}].span`, load.span);
        await typeInto(`loads[${i}].value`, load.value);
        if (load.position) {
            await typeInto(`loads[${i}].position`, load.position);
        }
        await page.getByLabel(`Load ${i + 1} category`).selectOption(load.category);
    }
    const sets = [["ultimate", "1.35", "1.0", "1.5"], ["serviceability", "1.0", "1.0", "1.0"]];
    for (const [i, [name, unfavourable, favourable, variable]] of sets.entries()) {
        await page.getByRole("button", { name: "Add set" }).click();
        await page.getByLabel(`Factor set ${i + 1} name`).fill(name);
        await page.getByLabel(`Factor set ${i + 1} permanent unfavourable`).fill(unfavourable);
        await page.getByLabel(`Factor set ${i + 1} permanent favourable`).fill(favourable);
        await page.getByLabel(`Factor set ${i + 1} variable`).fill(variable);
    }
    assert.equal(await page.locator(".field-error").count(), 0);
    assert.equal(await page.locator("#factor-set").inputValue(), "0");
    sameAsCommand(await shownValues(), commandJson(join(site, "examples", "bridge_deck.json")));
    assert.equal(await page.locator('#diagrams polyline[data-bound="factoredUpper"]').count(), 3);
    await page.screenshot({ path: join(output, "bridge_deck_page.png"), fullPage: true });
});

test("a broken field shows the model's message beside it; the results stay and are marked", async () => {
    const before = await shownValues();
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    for (const [item, text] of [["spans[1].length", "-8"], ["loads[2].position", "9"], ["spans[0].E", "3e7x"]]) {
        const previous = await field(item).inputValue();
        await typeInto(item, text);
        const path = join(folder, "beam.json");
        writeFileSync(path, await page.evaluate(() => window.kelvoPage.beamText()));
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${item} = ${text}: the command refuses it too`);
        const note = page.locator(".field-error");
        assert.equal(await note.count(), 1);
        const message = await note.textContent();
        assert.ok(message.startsWith(item), `${item}: the message names the field: ${message}`);
        assert.ok(run.stderr.trim().endsWith(message), `${item}: the model's message: ${message} / ${run.stderr}`);
        // Beside the field that breaks the rule, which is marked and described by it.
        assert.equal(await field(item).getAttribute("aria-invalid"), "true");
        assert.equal(await field(item).getAttribute("aria-describedby"), "field-error");
        assert.equal(await field(item).locator("xpath=..").locator(".field-error").count(), 1);
        // The last accepted results stay, said to be so.
        await assert.doesNotReject(page.locator("#stale").waitFor({ state: "visible" }));
        const during = await shownValues();
        assert.deepEqual(during.extremes, before.extremes);
        assert.deepEqual(during.supports, before.supports);
        assert.equal(await page.locator("#diagrams polyline").count(), 15);
        if (item === "loads[2].position") {
            await page.screenshot({ path: join(output, "refused_field_page.png") });
        }
        await typeInto(item, previous);
        assert.equal(await page.locator(".field-error").count(), 0);
        assert.equal(await page.locator("#stale").isHidden(), true);
    }
});

test("save and open beam files; the exports download", async () => {
    const saved = await Promise.all([page.waitForEvent("download"), page.click("#save")]).then(([d]) => d);
    const savedPath = join(output, "saved_beam.json");
    await saved.saveAs(savedPath);
    const json = commandJson(join(site, "examples", "bridge_deck.json"));
    assert.deepEqual(commandJson(savedPath).spans, json.spans, "the saved file analyses as the bridge deck");

    // The results exported are the command's reports of the same beam, byte for byte.
    for (const [button, format] of [["#export-csv", "csv"], ["#export-json", "json"], ["#export-text", "text"]]) {
        const exported = await Promise.all([page.waitForEvent("download"), page.click(button)]).then(([d]) => d);
        const expected = execFileSync(command, ["analyse", join(site, "examples", "bridge_deck.json"), "--format", format], { encoding: "utf8" });
        assert.equal(readFileSync(await exported.path(), "utf8"), expected, `the ${format} export`);
    }
    const svg = await Promise.all([page.waitForEvent("download"), page.click("#export-svg")]).then(([d]) => d);
    const svgText = readFileSync(await svg.path(), "utf8");
    assert.match(svgText, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    // The envelopes' 15 lines and the influence line.
    assert.equal((svgText.match(/<polyline/g) ?? []).length, 16);
    assert.equal((svgText.match(/data-influence="line"/g) ?? []).length, 1);
    assert.doesNotMatch(svgText, /visibility="visible"/);

    const other = join(site, "examples", "trapezoidal_couple.json");
    await page.setInputFiles("#open-file", other);
    await page.waitForFunction(() => document.querySelector("#editor [data-item=title]")?.value.startsWith("Beam with partial"));
    const otherJson = commandJson(other);
    const shown = await shownValues();
    for (const span of otherJson.spans) {
        assert.ok(Object.is(Number(shown.extremes[`${span.span}.moment.maximum`].value), span.extremes.moment.upper.value));
    }

    // Text that is not JSON: the reader's message with line and column; the editor keeps its beam.
    const broken = join(mkdtempSync(join(tmpdir(), "kelvo-web-")), "broken.json");
    writeFileSync(broken, '{"spans": [\n  {"length": 6,, "E": 3e7, "I": 0.004}]}');
    const expected = spawnSync(command, ["analyse", broken], { encoding: "utf8" }).stderr.trim();
    await page.setInputFiles("#open-file", broken);
    await page.locator("#file-message").waitFor({ state: "visible" });
    const message = await page.locator("#file-message").textContent();
    assert.ok(expected.endsWith(message) && /:2:\d+: /.test(message), `${message} / ${expected}`);
    assert.ok((await field("title").inputValue()).startsWith("Beam with partial"));

    // A bundled example from the menu.
    await page.selectOption("#example", "bridge_deck.json");
    await page.waitForFunction(() => document.querySelector("#editor [data-item=title]")?.value === "Three-span bridge deck");
    assert.equal(await page.locator("#file-message").isHidden(), true);
    sameAsCommand(await shownValues(), json);
});

test("the diagrams read by keyboard, section by section", async () => {
    await page.focus("#diagrams");
    await page.keyboard.press("Home");
    assert.match(await page.locator("#readout caption").textContent(), /^Span 1, section 0, x = 0/);
    await page.keyboard.press("ArrowRight");
    assert.match(await page.locator("#readout caption").textContent(), /^Span 1, section 1, x = 0.5 /);
    await page.keyboard.press("End");
    assert.match(await page.locator("#readout caption").textContent(), /^Span 3, section 12, x = 6 /);
    assert.equal(await page.locator("#readout tbody tr").count(), 5);
});

// Edits typed into one field inside the page, alternating between two values: the input event
// analyses and redraws at once (the page's own timing of each), and the frame after it shows the
// result (timed from the edit).
async function timeEdits(item, values, rounds) {
    const frames = await page.evaluate(
        async ([name, texts, n]) => {
            const box = document.querySelector(`#editor [data-item="${name}"]`);
            const times = [];
            for (let r = 0; r < n; ++r) {
                const start = performance.now();
                box.value = texts[r % 2];
                box.dispatchEvent(new Event("input", { bubbles: true }));
                await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
                times.push(performance.now() - start);
            }
            return times;
        },
        [item, values, rounds],
    );
    const inPage = (await page.evaluate(() => window.kelvoPage.timings)).slice(-rounds);
    const influence = (await page.evaluate(() => window.kelvoPage.influenceTimings)).slice(-rounds);
    assert.equal(await page.locator(".field-error").count(), 0, `${item}: every edit accepted`);
    const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
    return (
        `over ${rounds} edits of ${item}: analysis and redraw median ${median(inPage).toFixed(1)} ms, ` +
        `max ${Math.max(...inPage).toFixed(1)} ms (of which the influence line median ${median(influence).toFixed(1)} ms); ` +
        `edit to the next frame median ${median(frames).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms`
    );
}

test("time per edit on the bridge deck (reported)", async () => {
    const report = `time per edit on the bridge deck ${await timeEdits("spans[1].length", ["8.5", "8"], 40)} (target < 50 ms)`;
    console.log(report);
    writeFileSync(join(output, "timings.txt"), report + "\n");
});

// Chooses a bundled example in the menu, and waits for the editor to hold it.
async function chooseExample(file) {
    const before = await page.evaluate(() => window.kelvoPage.updates);
    await page.selectOption("#example", "");
    await page.selectOption("#example", file);
    await page.waitForFunction(([n, u]) => window.kelvoPage.example === n && window.kelvoPage.updates > u, [file, before]);
}

// Opens a file through the page's file input, and waits for the editor to hold it.
async function openFile(path) {
    const before = await page.evaluate(() => window.kelvoPage.updates);
    const name = path.split("/").at(-1);
    await page.setInputFiles("#open-file", path);
    await page.waitForFunction(([n, u]) => window.kelvoPage.name === n && window.kelvoPage.updates > u, [name, before]);
}

async function saveFile(path) {
    const saved = await Promise.all([page.waitForEvent("download"), page.click("#save")]).then(([d]) => d);
    await saved.saveAs(path);
    return readFileSync(path, "utf8");
}

// Every bound the reading cursor shows at each section of each span, stepped by the arrow key,
// against the command's sections.
async function sameSectionsAsCommand(json, set) {
    await page.focus("#diagrams");
    await page.keyboard.press("Home");
    for (const span of json.spans) {
        for (const [i, section] of span.sections.entries()) {
            const shown = await page.evaluate(() =>
                [...document.querySelectorAll("#readout td[data-bound]")].map((c) => [c.dataset.quantity, c.dataset.bound, c.dataset.value]),
            );
            assert.equal(shown.length, 5 * 5, `span ${span.span} section ${i}: the values shown`);
            for (const [q, b, value] of shown) {
                const bound = section[q];
                const expected = { factoredLower: bound.factored[set]?.lower, factoredUpper: bound.factored[set]?.upper }[b] ?? bound[b];
                assert.ok(Object.is(Number(value), expected), `span ${span.span} section ${i} ${q} ${b}: page ${value}, command ${expected}`);
            }
            await page.keyboard.press("ArrowRight");
        }
    }
}

const trafficBridge = "traffic/bridge_deck_traffic.json";

test("the bridge under traffic: the command's factored bounds of each set, each set's traffic factor in the editor", async () => {
    const json = commandJson(join(site, "examples", trafficBridge));
    await chooseExample(trafficBridge);
    assert.equal(await field("factors[0].traffic").inputValue(), "1.35");
    assert.equal(await field("factors[1].traffic").inputValue(), "");
    // The traffic is in the editor, field by field, not kept aside.
    assert.equal(await page.locator('#editor li[data-item="traffic"]').count(), 0);
    assert.equal(await field("traffic.models[0].vehicle.axles[1]").inputValue(), "145");
    assert.equal(await field("traffic.models[0].vehicle.spacings[0]").inputValue(), "4.3");
    assert.equal(await field("traffic.models[0].vehicle.spacings[1].min").inputValue(), "4.3");
    assert.equal(await field("traffic.models[0].vehicle.spacings[1].max").inputValue(), "9");
    assert.equal(await field("traffic.models[2].lane").inputValue(), "27");
    assert.equal(await page.getByLabel("Load model 1 axle 2 load (kN)").inputValue(), "145");
    assert.equal(await page.getByLabel("Load model 3 lane load (kN/m)").inputValue(), "27");
    const sets = Object.keys(json.beam.factors);
    assert.deepEqual(sets, ["ultimate", "serviceability"]);
    for (const [index, set] of sets.entries()) {
        await page.selectOption("#factor-set", String(index));
        sameAsCommand(await shownValues(), json, set);
        await sameSectionsAsCommand(json, set);
    }
    await sameTrafficAsCommand(json);
    await page.screenshot({ path: join(output, "traffic_bridge_page.png"), fullPage: true });
});

test("a set's traffic factor is edited as typed: emptied it takes the variable factor, refused it is named beside its field", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    await page.selectOption("#factor-set", "0");
    // Emptied: the command's results for the file whose set has no traffic factor.
    const file = JSON.parse(readFileSync(join(site, "examples", trafficBridge), "utf8"));
    delete file.factors.ultimate.traffic;
    const withoutFactor = join(folder, "without_traffic_factor.json");
    writeFileSync(withoutFactor, JSON.stringify(file));
    await typeInto("factors[0].traffic", "");
    assert.equal(await page.locator(".field-error").count(), 0);
    sameAsCommand(await shownValues(), commandJson(withoutFactor), "ultimate");

    // Refused, under a plain name and under one the messages quote in brackets.
    for (const [name, item] of [["ultimate", "factors.ultimate.traffic"], ["ULS.1", 'factors["ULS.1"].traffic']]) {
        await typeInto("factors[0]", name);
        await typeInto("factors[0].traffic", "-1");
        const path = join(folder, "beam.json");
        writeFileSync(path, await page.evaluate(() => window.kelvoPage.beamText()));
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${name}: the command refuses it too`);
        const note = page.locator(".field-error");
        assert.equal(await note.count(), 1);
        const message = await note.textContent();
        assert.ok(message.startsWith(`${item}: `), `${name}: the message names the field: ${message}`);
        assert.ok(run.stderr.trim().endsWith(message), `${name}: the model's message: ${message} / ${run.stderr}`);
        assert.equal(await field("factors[0].traffic").getAttribute("aria-invalid"), "true");
        assert.equal(await field("factors[0].traffic").locator("xpath=..").locator(".field-error").count(), 1);
    }
    await typeInto("factors[0]", "ultimate");
    await typeInto("factors[0].traffic", "1.35");
    assert.equal(await page.locator(".field-error").count(), 0);
    sameAsCommand(await shownValues(), commandJson(join(site, "examples", trafficBridge)), "ultimate");
});

// The traffic edited in the page: an axle, a lane load and a spacing range, each redrawn with the
// command's results for the file edited the same way; a refused axle is named beside its field;
// a bundled load model from the menu joins the traffic; the whole traffic removed.
test("the traffic edited field by field gives the command's results; refusals beside their field", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    await chooseExample(trafficBridge);
    await page.selectOption("#factor-set", "0");
    const file = JSON.parse(readFileSync(join(site, "examples", trafficBridge), "utf8"));
    const expectAs = async (what) => {
        const path = join(folder, "edited.json");
        writeFileSync(path, JSON.stringify(file));
        assert.equal(await page.locator(".field-error").count(), 0, `${what}: accepted`);
        const json = commandJson(path);
        sameAsCommand(await shownValues(), json, "ultimate");
        if (json.traffic) {
            await sameTrafficAsCommand(json);
        } else {
            assert.equal(await page.locator("#traffic-results td").count(), 0, `${what}: no traffic shown`);
        }
    };
    await page.getByLabel("Load model 1 axle 2 load (kN)").fill("160");
    file.traffic.models[0].vehicle.axles[1] = 160;
    await expectAs("an axle");
    await page.getByLabel("Load model 3 lane load (kN/m)").fill("30.5");
    file.traffic.models[2].lane = 30.5;
    await expectAs("a lane load");
    await page.getByLabel("Load model 2 spacing 1 (axle 1 to 2) kind").selectOption("range");
    await typeInto("traffic.models[1].vehicle.spacings[0].max", "2.4");
    await typeInto("traffic.models[1].vehicle.spacings[0].step", "0.3");
    file.traffic.models[1].vehicle.spacings[0] = { min: 1.2, max: 2.4, step: 0.3 };
    await expectAs("a spacing range");

    // Refused: the command's message beside the axle, marked and described by it.
    const item = "traffic.models[0].vehicle.axles[2]";
    await typeInto(item, "-5");
    const path = join(folder, "refused.json");
    writeFileSync(path, await page.evaluate(() => window.kelvoPage.beamText()));
    const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
    assert.equal(run.status, 1);
    const message = await page.locator(".field-error").textContent();
    assert.ok(message.startsWith(`${item}: `) && run.stderr.trim().endsWith(message), `${message} / ${run.stderr}`);
    assert.equal(await field(item).getAttribute("aria-invalid"), "true");
    assert.equal(await field(item).locator("xpath=..").locator(".field-error").count(), 1);
    await typeInto(item, "145");
    await expectAs("the axle mended");

    // A bundled load model from the menu, then an axle added to it by keyboard.
    await page.selectOption("#bundled-model", "vehicles/heavy_tandem.json");
    await field("traffic.models[3].name").waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.item), "traffic.models[3].name");
    file.traffic.models.push(JSON.parse(readFileSync(join(site, "examples", "vehicles", "heavy_tandem.json"), "utf8")));
    await expectAs("a bundled load model");
    await page.getByRole("button", { name: "Add axle to load model 4" }).focus();
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.item), "traffic.models[3].vehicle.axles[2]");
    file.traffic.models[3].vehicle.axles.push(300);
    file.traffic.models[3].vehicle.spacings.push(1.2);
    await expectAs("an axle added");
    await page.screenshot({ path: join(output, "traffic_editor_page.png"), fullPage: true });

    // Every load model removed: the beam without traffic.
    for (let m = 4; m >= 1; --m) {
        await page.getByRole("button", { name: `Remove load model ${m}` }).click();
    }
    delete file.traffic;
    await expectAs("no traffic");
    assert.equal(JSON.parse(await page.evaluate(() => window.kelvoPage.beamText())).traffic, undefined);
});

// The page's influence line against `kelvo influence` at the page's step: every point of the
// listing bit for bit, and under traffic the placements of the maximum and minimum, drawn as
// axles (and loaded lengths), with their values in the table.
async function sameInfluenceAsCommand(path, name) {
    const shown = await page.evaluate(() => {
        const p = window.kelvoPage;
        const positions = p.valid.results.supports.position;
        return {
            points: p.influence.points,
            traffic: p.influence.traffic,
            step: positions[positions.length - 1] / 400,
            axles: { max: document.querySelectorAll('#influence-drawing [data-axle="max"]').length, min: document.querySelectorAll('#influence-drawing [data-axle="min"]').length },
            cells: [...document.querySelectorAll("#influence-extremes td[data-value]")].map((c) => [c.dataset.extreme, c.dataset.field, c.dataset.value]),
            error: document.querySelector("#influence-error")?.textContent ?? null,
        };
    });
    assert.equal(shown.error, null, `${name}: accepted`);
    const json = JSON.parse(execFileSync(command, ["influence", path, name, "--step", String(shown.step), "--format", "json"], { encoding: "utf8" }));
    assert.equal(shown.points.length, json.positions.length, `${name}: points`);
    shown.points.forEach((p, k) => {
        assert.ok(Object.is(p.position, json.positions[k]) && Object.is(p.value, json.values[k]), `${name} point ${k}: page ${p.position} ${p.value}, command ${json.positions[k]} ${json.values[k]}`);
        assert.equal(p.side, { left: -1, at: 0, right: 1 }[json.sides[k]]);
    });
    if (json.traffic) {
        assert.deepEqual(shown.traffic, json.traffic, `${name}: the placements`);
        for (const which of ["max", "min"]) {
            assert.equal(shown.axles[which], json.traffic[which].axles?.length ?? 0, `${name}: the axles of the ${which} drawn`);
            for (const field of ["value", "position", "coexisting"]) {
                const cell = shown.cells.find(([w, f]) => w === which && f === field);
                if (json.traffic[which][field] !== undefined) {
                    assert.ok(Object.is(Number(cell[2]), json.traffic[which][field]), `${name} ${which} ${field}`);
                }
            }
        }
    }
    return json;
}

test("influence lines: chosen, clicked on the diagrams and the beam, read by keyboard, refused, exported; the command's listing and placements", async () => {
    await chooseExample(trafficBridge);
    const path = join(site, "examples", trafficBridge);
    // The first line shown: the moment at the middle section of span 1.
    await sameInfluenceAsCommand(path, "moment-left:1@15");

    // Chosen in the controls: the moment just right of x = 20 of span 2.
    await page.getByLabel("Value", { exact: true }).selectOption("momentRight");
    await page.locator("#influence-location").selectOption("2");
    await page.locator("#influence-x").fill("20");
    let json = await sameInfluenceAsCommand(path, "moment-right:2@20");
    assert.ok(json.traffic.max.value > 0 && json.traffic.min.value < 0);
    assert.ok((await page.locator("#influence-drawing [data-loaded]").count()) > 0, "the lane loads' loaded lengths drawn");
    await page.screenshot({ path: join(output, "influence_page.png"), fullPage: true });

    // Clicked on the shear diagram at a section of span 3, and on the beam at support 2.
    const diagrams = page.locator("#diagrams svg");
    await diagrams.scrollIntoViewIfNeeded();
    const box = await diagrams.boundingBox();
    const scale = box.width / 820;
    await page.mouse.move(box.x + (92 + (75 / 100) * (820 - 92 - 24)) * scale, box.y + (28 + 196 + 75) * scale);
    await page.mouse.down();
    await page.mouse.up();
    const clicked = await page.evaluate(() => window.kelvoPage.influenceValue);
    assert.equal(clicked.quantity, "shearRight");
    assert.equal(clicked.location, 3);
    await sameInfluenceAsCommand(path, `shear-right:3@${clicked.x}`);
    await page.locator("#beam-drawing svg").scrollIntoViewIfNeeded();
    const beam = await page.locator("#beam-drawing svg").boundingBox();
    await page.mouse.click(beam.x + (92 + (70 / 100) * (820 - 92 - 24)) * (beam.width / 820), beam.y + beam.height - 30);
    assert.deepEqual(await page.evaluate(() => window.kelvoPage.influenceValue), { quantity: "reaction", location: 2, x: "" });
    await sameInfluenceAsCommand(path, "reaction:2");

    // By keyboard: the diagrams' reading cursor, Enter, then the influence line read point by point.
    await page.focus("#diagrams");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    assert.equal((await page.evaluate(() => window.kelvoPage.influenceValue)).quantity, "momentLeft");
    json = await sameInfluenceAsCommand(path, "moment-left:1@5");
    await page.focus("#influence-drawing");
    await page.keyboard.press("End");
    const last = await page.locator("#influence-readout p").evaluate((p) => ({ ...p.dataset }));
    assert.ok(Object.is(Number(last.position), json.positions.at(-1)) && Object.is(Number(last.value), json.values.at(-1)));
    await page.keyboard.press("Home");
    // To the left limit at the section, then one point on.
    for (let k = 0; k <= json.sides.indexOf("left"); ++k) {
        await page.keyboard.press("ArrowRight");
    }
    const onSection = await page.locator("#influence-readout p").evaluate((p) => ({ ...p.dataset, text: p.textContent }));
    assert.equal(onSection.side, "1", "the point after the left limit is the right limit");
    assert.match(onSection.text, /force coming from the right/);

    // Refused: an abscissa beyond its span, with the command's message beside the field.
    await page.locator("#influence-location").selectOption("2");
    await page.locator("#influence-x").fill("45");
    const run = spawnSync(command, ["influence", path, "moment-left:2@45"], { encoding: "utf8" });
    assert.equal(run.status, 1);
    const message = await page.locator("#influence-error").textContent();
    assert.ok(run.stderr.trim().endsWith(message.replace(/^[^:]*: /, "")), `${message} / ${run.stderr}`);
    assert.equal(await page.locator("#influence-x").getAttribute("aria-invalid"), "true");
    assert.equal(await page.locator("#influence-x").getAttribute("aria-describedby"), "influence-error");
    await page.locator("#influence-x").fill("20");
    assert.equal(await page.locator("#influence-error").count(), 0);

    // Exported through the library's report: the command's CSV of the same line, byte for byte.
    const step = await page.evaluate(() => window.kelvoPage.influence.positions.at(-1) / 400);
    const csv = await Promise.all([page.waitForEvent("download"), page.click("#export-influence")]).then(([d]) => d);
    const expected = execFileSync(command, ["influence", path, "moment-left:2@20", "--step", String(step), "--format", "csv"], { encoding: "utf8" });
    assert.equal(readFileSync(await csv.path(), "utf8"), expected);
});

// Every control of the editor's tables lies whole inside its cell and every table inside the
// editor, which needs no scrolling of its own, at the narrowest width the page is made for and
// wider; the page itself does not scroll sideways either.
async function editorFits() {
    return page.evaluate(() => {
        const faults = [];
        const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
        for (const scroll of document.querySelectorAll("#editor .table-scroll")) {
            if (scroll.scrollWidth > scroll.clientWidth + 0.5) {
                faults.push(`${scroll.querySelector("caption")?.textContent}: scrolls inside (${scroll.scrollWidth} > ${scroll.clientWidth})`);
            }
            for (const control of scroll.querySelectorAll("input, select, button")) {
                const cell = control.closest("td, th");
                if (cell && !within(control.getBoundingClientRect(), cell.getBoundingClientRect())) {
                    faults.push(`${control.dataset.item ?? control.getAttribute("aria-label")}: outside its cell`);
                }
                if (!within(control.getBoundingClientRect(), scroll.getBoundingClientRect())) {
                    faults.push(`${control.dataset.item ?? control.getAttribute("aria-label")}: cut off`);
                }
            }
        }
        if (document.documentElement.scrollWidth > window.innerWidth) {
            faults.push(`the page scrolls sideways (${document.documentElement.scrollWidth} > ${window.innerWidth})`);
        }
        return faults;
    });
}

test("layout: every column of the editor's tables readable at 1280 px and wider", async () => {
    await chooseExample(trafficBridge);
    // A load of every kind, so that every column of the loads table holds a field.
    await page.getByRole("button", { name: "Add load" }).click();
    await page.getByLabel("Load 3 kind").selectOption("linear");
    for (const width of [1280, 1440, 1600, 1799, 1800, 1920, 2560]) {
        await page.setViewportSize({ width, height: 1000 });
        assert.deepEqual(await editorFits(), [], `at ${width} px`);
        if (width === 1280) {
            await page.screenshot({ path: join(output, "editor_1280.png"), fullPage: true });
        }
    }
    await page.setViewportSize({ width: 1600, height: 1200 });
    await page.getByRole("button", { name: "Remove load 3" }).click();
    // A beam with actions, an envelope of combinations chosen: the loads table with its actions,
    // the combinations' editor and the tables of results with the leading actions fit too.
    if (actionsRead) {
        await openFile(actionsBeam);
        await page.selectOption("#factor-set", { label: "STR" });
        for (const width of [1280, 1600, 1800, 2560]) {
            await page.setViewportSize({ width, height: 1000 });
            const faults = await editorFits();
            faults.push(...(await page.evaluate(() => ["extremes", "supports-results"].filter((id) => document.getElementById(id).getBoundingClientRect().right > document.getElementById("results").getBoundingClientRect().right + 0.5))));
            assert.deepEqual(faults, [], `beam with actions at ${width} px`);
        }
        await page.setViewportSize({ width: 1600, height: 1200 });
    }
});

// Every control of the editor and of the influence line has a name for a screen reader (its label
// or its aria-label), each name once; the traffic's numbers say their unit.
test("every control has a name, the traffic's numbers their units", async () => {
    await chooseExample(trafficBridge);
    const controls = await page.evaluate(() =>
        [...document.querySelectorAll("#editor input, #editor select, #editor button, #influence-controls input, #influence-controls select")].map((c) => ({
            item: c.dataset.item ?? "",
            name: (c.getAttribute("aria-label") ?? document.querySelector(`label[for="${c.id}"]`)?.textContent ?? c.textContent).trim(),
        })),
    );
    const unnamed = controls.filter((c) => c.name === "");
    assert.deepEqual(unnamed, [], "controls without a name");
    const names = controls.filter((c) => !["Remove", "Add span", "Add load", "Add set"].includes(c.name)).map((c) => c.name);
    assert.equal(new Set(names).size, names.length, "each name once");
    const units = { axles: "(kN)", spacings: "(m)", lane: "(kN/m)", step: "(m)", stretch: "(m)", x: "(m)" };
    let checked = 0;
    for (const { item, name } of controls) {
        const key = Object.keys(units).find((k) => new RegExp(`[.]${k}(\\[|[.]|$)`).test(item));
        if (key && !/kind$/.test(name)) {
            assert.ok(name.includes(units[key]), `${item}: "${name}" gives its unit ${units[key]}`);
            checked += 1;
        }
    }
    // The bridge's 7 axles, 4 spacings of 3 fields each (value or start, end, step), 3 lane loads,
    // the step, the stretch's two ends and the influence line's x.
    assert.equal(checked, 7 + 4 * 3 + 3 + 1 + 2 + 1);
    // The actions, combinations and envelopes of a beam with them: each control named, once.
    if (actionsRead) {
        await openFile(actionsBeam);
        const named = await page.evaluate(() =>
            [...document.querySelectorAll("#editor input, #editor select, #editor button")].map((c) =>
                (c.getAttribute("aria-label") ?? document.querySelector(`label[for="${c.id}"]`)?.textContent ?? c.textContent).trim(),
            ),
        );
        assert.deepEqual(named.filter((n) => n === ""), [], "controls without a name");
        const distinct = named.filter((n) => !["Remove", "Add span", "Add load", "Add set"].includes(n));
        assert.equal(new Set(distinct).size, distinct.length, `each name once: ${distinct.filter((n, i) => distinct.indexOf(n) !== i)}`);
        for (const n of ["Action 3 psi0", "Load 3 action", "Combination 1 factor on snow", "Combination 2 leading psi", "Envelope 1 combination 2"]) {
            assert.ok(named.includes(n), n);
        }
    }
});

test("the example menu lists every bundled example by title and names the beam that is open", async () => {
    const index = JSON.parse(readFileSync(join(site, "examples", "index.json"), "utf8"));
    const options = await page.locator("#example option[value]:not([value=''])").evaluateAll((o) => o.map((e) => [e.value, e.textContent]));
    assert.deepEqual(options.sort(), index.map((e) => [e.file, e.title]).sort());
    assert.ok(options.some(([file]) => file === trafficBridge), "the traffic examples of the subfolder");
    await chooseExample(trafficBridge);
    assert.equal(await page.locator("#example").inputValue(), trafficBridge);
    // A beam opened from a file: the menu says so, not the last example chosen.
    await openFile(join(site, "examples", "hinge_redistribution.json"));
    assert.equal(await page.locator("#example").inputValue(), "");
    assert.equal(await page.locator("#example option:checked").textContent(), "Opened file: hinge_redistribution.json");
    await page.click("#new");
    assert.equal(await page.locator("#example option:checked").textContent(), "New beam");
});

// A beam with actions, combinations and an envelope (tests/web/actions_beam.json) opened in the
// page: the combinations are chosen in the factored-bounds menu after the sets; an action's psi, a
// load's action and a combination's factor edited in the editor each change the bounds shown to the
// command's for the same file; refusals land beside their field.
test("actions and combinations edited in the page: the command's bounds of the chosen combination; refusals beside their field", { skip: !actionsRead && "the beam-file reader does not read actions yet" }, async () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    await openFile(actionsBeam);
    assert.equal(await page.locator(".field-error").count(), 0);
    const menu = await page.locator("#factor-set optgroup").evaluateAll((groups) => groups.map((g) => [g.label, [...g.children].map((o) => o.textContent)]));
    assert.deepEqual(menu, [["sets of factors", ["plain"]], ["combinations", ["fixed", "6.10", "frequent"]], ["envelopes", ["STR"]]]);
    assert.equal(await page.locator("#editor th", { hasText: /^Action$/ }).count(), 1, "the loads' action column");
    assert.equal(await field("loads[2].action").inputValue(), "snow");
    assert.equal(await field("combinations[1].accompanying.psi").inputValue(), "psi0");
    const commandOfPage = async () => {
        const path = join(folder, "beam.json");
        writeFileSync(path, await page.evaluate(() => window.kelvoPage.beamText()));
        return commandJson(path);
    };
    const json = await commandOfPage();
    for (const set of ["fixed", "6.10", "frequent", "STR"]) {
        await page.selectOption("#factor-set", { label: set });
        sameAsCommand(await shownValues(), json, set);
    }
    await sameSectionsAsCommand(json, "STR");

    // What gives the factored bounds of a combination, where the module names it: the leading
    // action at each support (the command's, where its report names it), none for fixed factors
    // or for the file's own set, and for the envelope its governing member beside it.
    const leadingShown = async () =>
        page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#supports-results td[data-leading]")].map((c) => [`${c.dataset.support}.${c.dataset.quantity}.${c.dataset.leading}`, c.textContent])));
    await page.selectOption("#factor-set", { label: "6.10" });
    const named = await page.evaluate(() => window.kelvoPage.valid.results.actions.length > 0);
    if (named) {
        const shown = await leadingShown();
        json.supports.forEach((support, j) => {
            for (const q of ["reaction", "moment", "settlement"]) {
                for (const side of ["lower", "upper"]) {
                    const text = shown[`${j}.${q}.${side}`];
                    const reported = support[q].factored["6.10"].leading;
                    if (reported !== undefined) {
                        assert.equal(text, reported[side] ?? "none", `support ${j} ${q} ${side}: the command's leading action`);
                    } else {
                        assert.ok(["imposed", "snow", "none"].includes(text), `support ${j} ${q} ${side}: ${text}`);
                    }
                }
            }
        });
        assert.ok(Object.values(shown).includes("imposed") && Object.values(shown).includes("snow"), "each variable action leads somewhere");
        await page.selectOption("#factor-set", { label: "STR" });
        assert.ok(Object.values(await leadingShown()).every((t) => / \((fixed|6\.10)\)$/.test(t)), "the envelope's governing member named");
        assert.ok(Object.values(await leadingShown()).some((t) => t.endsWith("(fixed)")), "fixed governs somewhere");
        for (const set of ["plain", "fixed"]) {
            await page.selectOption("#factor-set", { label: set });
            assert.equal(Object.keys(await leadingShown()).length, set === "plain" ? 0 : 3 * 3 * 2, `${set}: leading columns`);
        }
        assert.ok(Object.values(await leadingShown()).every((t) => t === "none"), "fixed factors: no leading action");
    }

    const edits = [
        ["snow's psi0", "6.10", () => typeInto("actions[2].psi0", "0.9")],
        ["a fixed factor", "fixed", () => typeInto("combinations[0].factors.snow", "1.2")],
        ["the point load's action", "fixed", () => field("loads[2].action").selectOption("imposed")],
        ["the frequent combination's leading psi", "frequent", () => field("combinations[2].leading.psi").selectOption("psi0")],
    ];
    for (const [name, set, edit] of edits) {
        await page.selectOption("#factor-set", { label: set });
        const before = await shownValues();
        await edit();
        assert.equal(await page.locator(".field-error").count(), 0, `${name}: accepted`);
        const after = await shownValues();
        assert.notDeepEqual(after.supports, before.supports, `${name}: the bounds of ${set} change`);
        sameAsCommand(after, await commandOfPage(), set);
    }

    // An action added: the combinations with fixed factors offer a factor on it.
    await page.getByRole("button", { name: "Add action" }).click();
    assert.equal(await field("combinations[0].factors.action 4").count(), 1);
    // Renamed, once the name is left: the box follows the name.
    await typeInto("actions[3].name", "wind");
    await field("actions[3].name").press("Tab");
    await field("combinations[0].factors.wind").waitFor();
    assert.equal(await field("combinations[0].factors.action 4").count(), 0);
    await page.getByRole("button", { name: "Remove action 4" }).click();
    assert.equal(await field("combinations[0].factors.wind").count(), 0);

    // Refused: a psi above 1, a factor that is no number, a load's unknown action, an envelope's
    // unknown member: each named beside its field, as the command names it.
    const refusals = [
        ["actions[1].psi0", () => typeInto("actions[1].psi0", "1.5"), () => typeInto("actions[1].psi0", "0.7")],
        ["combinations[0].factors.imposed", () => typeInto("combinations[0].factors.imposed", "1.6x"), () => typeInto("combinations[0].factors.imposed", "1.6")],
        ["combinations[1].leading.factor", () => typeInto("combinations[1].leading.factor", "-1"), () => typeInto("combinations[1].leading.factor", "1.5")],
    ];
    for (const [item, refuse, mend] of refusals) {
        await refuse();
        const path = join(folder, "refused.json");
        writeFileSync(path, await page.evaluate(() => window.kelvoPage.beamText()));
        const run = spawnSync(command, ["analyse", path], { encoding: "utf8" });
        assert.equal(run.status, 1, `${item}: the command refuses it too`);
        const note = page.locator(".field-error");
        assert.equal(await note.count(), 1);
        const message = await note.textContent();
        assert.ok(message.startsWith(`${item}: `), `${item}: the message names the field: ${message}`);
        assert.ok(run.stderr.trim().endsWith(message), `${item}: the model's message: ${message} / ${run.stderr}`);
        assert.equal(await field(item).getAttribute("aria-invalid"), "true");
        assert.equal(await field(item).locator("xpath=..").locator(".field-error").count(), 1);
        await mend();
        assert.equal(await page.locator(".field-error").count(), 0, `${item}: mended`);
    }
    await page.screenshot({ path: join(output, "combinations_page.png"), fullPage: true });
});

// The bundled bridge under traffic, its influence line drawn with the traffic's placements: an
// axle of the truck and the length of the middle span edited (reported, not asserted: the target
// is < 100 ms from the edit to the frame that shows it).
test("time per edit on the bridge under traffic (reported)", async () => {
    await chooseExample(trafficBridge);
    const lines = [];
    for (const [item, values] of [["traffic.models[0].vehicle.axles[1]", ["150", "145"]], ["spans[1].length", ["41", "40"]]]) {
        lines.push(`time per edit on the bridge under traffic ${await timeEdits(item, values, 20)} (target < 100 ms)`);
    }
    console.log(lines.join("\n"));
    writeFileSync(join(output, "timings.txt"), lines.join("\n") + "\n", { flag: "a" });
});

test("every bundled example opened shows the command's values; saved, the command reports it as the original", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    const menu = JSON.parse(readFileSync(join(site, "examples", "index.json"), "utf8")).map((e) => e.file);
    assert.ok(menu.includes(trafficBridge));
    for (const file of menu) {
        const original = join(site, "examples", file);
        await openFile(original);
        assert.equal(await page.locator(".field-error").count(), 0, `${file}: accepted`);
        // Every value shown, the traffic's part included, is the command's.
        await page.selectOption("#factor-set", (await page.locator("#factor-set option").count()) > 1 ? "0" : "");
        sameAsCommand(await shownValues(), commandJson(original));
        const saved = join(folder, file.replaceAll("/", "_"));
        const text = await saveFile(saved);
        assert.equal(await page.locator("#file-message").isHidden(), true, `${file}: saved by the model's writer`);
        // The report echoes the beam as the command read it: every field of the file.
        assert.deepEqual(commandJson(saved), commandJson(original), `${file}: the command's report`);
        if (file === trafficBridge) {
            const factors = JSON.parse(text).factors;
            assert.equal(factors.ultimate.traffic, 1.35);
            assert.equal("traffic" in factors.serviceability, false);
        }
    }
    // A beam the model refuses is saved as typed, and said to be so.
    await typeInto("sections", "0");
    const text = await saveFile(join(folder, "refused.json"));
    assert.equal(JSON.parse(text).sections, 0);
    assert.match(await page.locator("#file-message").textContent(), /^Saved as typed: the model refuses this beam \(.*sections: /);
});
