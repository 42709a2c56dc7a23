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
// factored bounds of the set chosen on the page (by default the first).
function sameAsCommand(shown, json, set = Object.keys(json.beam.factors)[0]) {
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
        }
    });
    json.supports.forEach((s, j) => {
        for (const q of ["reaction", "moment", "settlement"]) {
            for (const b of ["permanent", "lower", "upper"]) {
                check(`${j}.${q}.${b}`, s[q][b]);
            }
            check(`${j}.${q}.factoredLower`, s[q].factored[set].lower);
            check(`${j}.${q}.factoredUpper`, s[q].factored[set].upper);
        }
    });
    assert.equal(Object.keys(shown.extremes).length + Object.keys(shown.supports).length, count, "no other values shown");
}

const field = (item) => page.locator(`#editor [data-item="${item}"]`);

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

    const csv = await Promise.all([page.waitForEvent("download"), page.click("#export-csv")]).then(([d]) => d);
    const csvText = readFileSync(await csv.path(), "utf8");
    const commandCsv = execFileSync(command, ["analyse", join(site, "examples", "bridge_deck.json"), "--format", "csv"], { encoding: "utf8" });
    assert.equal(csvText.split("\n")[0], commandCsv.split("\n")[0], "the command's header");
    assert.equal(csvText.trimEnd().split("\n").length, 1 + 4 * 3 + 3 * 13 * 5);
    const svg = await Promise.all([page.waitForEvent("download"), page.click("#export-svg")]).then(([d]) => d);
    const svgText = readFileSync(await svg.path(), "utf8");
    assert.match(svgText, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    assert.equal((svgText.match(/<polyline/g) ?? []).length, 15);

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

test("time per edit on the bridge deck (reported)", async () => {
    // Each edit is typed into span 2's length inside the page: the input event analyses and
    // redraws at once; the frame after it shows the result.
    const rounds = 40;
    const frames = await page.evaluate(async (n) => {
        const box = document.querySelector('#editor [data-item="spans[1].length"]');
        const times = [];
        for (let r = 0; r < n; ++r) {
            const start = performance.now();
            box.value = r % 2 ? "8" : "8.5";
            box.dispatchEvent(new Event("input", { bubbles: true }));
            await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
            times.push(performance.now() - start);
        }
        return times;
    }, rounds);
    const inPage = (await page.evaluate(() => window.kelvoPage.timings)).slice(-rounds);
    const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
    const report =
        `time per edit on the bridge deck over ${rounds} edits: analysis and redraw ` +
        `median ${median(inPage).toFixed(2)} ms, max ${Math.max(...inPage).toFixed(2)} ms; ` +
        `edit to the next frame median ${median(frames).toFixed(2)} ms (target < 50 ms)`;
    console.log(report);
    writeFileSync(join(output, "timings.txt"), report + "\n");
});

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
    await page.selectOption("#example", trafficBridge);
    await page.waitForFunction(() => window.kelvoPage.name === "bridge_deck_traffic.json");
    assert.equal(await field("factors[0].traffic").inputValue(), "1.35");
    assert.equal(await field("factors[1].traffic").inputValue(), "");
    assert.equal(await page.locator('#editor li[data-item="traffic"]').count(), 1, "the traffic is kept");
    const sets = Object.keys(json.beam.factors);
    assert.deepEqual(sets, ["ultimate", "serviceability"]);
    for (const [index, set] of sets.entries()) {
        await page.selectOption("#factor-set", String(index));
        sameAsCommand(await shownValues(), json, set);
        await sameSectionsAsCommand(json, set);
    }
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

test("every bundled example opened and saved: the command reports the saved file as the original", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kelvo-web-"));
    const menu = JSON.parse(readFileSync(join(site, "examples", "index.json"), "utf8")).map((e) => e.file);
    assert.ok(menu.includes(trafficBridge));
    for (const file of menu) {
        const original = join(site, "examples", file);
        await openFile(original);
        assert.equal(await page.locator(".field-error").count(), 0, `${file}: accepted`);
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
