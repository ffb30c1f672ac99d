// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The page's benchmark: what a first visit downloads, the worker's copies
// included; how soon the prompt shows beside a floor that is the same board
// in a <pre> with no script; a real Ctrl+V of a megabyte; and Lighthouse's
// mobile scores. The site is served from 127.0.0.1 with ETags, as static
// hosts serve it: each file's Brotli copy where the site has one and the
// browser takes it, else its gzip copy, else gzipped at -9. A visit's bytes
// are counted as a browser downloads them over HTTPS, where it takes Brotli.
// The visits run on a simulated slow phone: 4x slower processor, 150 ms
// round trips and 1.6 Mbit/s down.
//
// Usage: node bench/page/measure.js SITE_DIR   (NODE_PATH: puppeteer-core, lighthouse)
"use strict";

const { createHash } = require("crypto");
const fs = require("fs");
const http = require("http");
const path = require("path");
const url_ = require("url");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");
const { readTranscripts } = require("../../tests/page_player.js");

const site = path.resolve(process.argv[2] || "build/web/site");
const control = path.join(__dirname, "control.html");
const VISITS = Number(process.env.VISITS || 25);
const LIGHTHOUSE_RUNS = 5;
const SLOW_PHONE = { offline: false, latency: 150, downloadThroughput: 200 * 1024, uploadThroughput: 94 * 1024 };

function serve() {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
        ".png": "image/png", ".webmanifest": "application/manifest+json" };
    const sent = [];
    const server = http.createServer((request, response) => {
        const wanted = new URL(request.url, "http://x").pathname;
        const file = wanted === "/control.html" ? control
            : path.join(site, path.normalize(wanted === "/" ? "/index.html" : wanted));
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            const etag = `"${createHash("sha256").update(data).digest("hex").slice(0, 16)}"`;
            const copy = (suffix) => (fs.existsSync(file + suffix) ? fs.readFileSync(file + suffix) : null);
            const brotli = copy(".br");
            const gzip = copy(".gz") || zlib.gzipSync(data, { level: 9 });
            const takesBrotli = brotli && /\bbr\b/.test(request.headers["accept-encoding"] || "");
            const headers = { "Content-Type": types[path.extname(file)] || "text/plain",
                "Content-Encoding": takesBrotli ? "br" : "gzip", "Cache-Control": "no-cache", ETag: etag };
            if (request.headers["if-none-match"] === etag) {
                sent.push({ file: path.basename(file), bytes: 0, at: Date.now() });
                response.writeHead(304, headers).end();
                return;
            }
            sent.push({ file: path.basename(file), bytes: (brotli || gzip).length, at: Date.now() });
            response.writeHead(200, headers);
            response.end(takesBrotli ? brotli : gzip);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, sent })));
}

// the game's texts, as the transcripts hold them
const texts = readTranscripts(path.join(__dirname, "../../tests/transcripts"));
const PROMPT = texts.prompt;
const VERDICTS = [texts.won, texts.lost];

// Milliseconds from the start of navigation until the prompt is shown, on a
// first visit: past the HTTP cache and any service worker that an earlier
// visit installed; and, where `guess`, until the verdict of a 3 and Enter
// typed the moment the prompt shows.
async function promptTime(browser, url, guess = false) {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.setBypassServiceWorker", { bypass: true });
    await cdp.send("Network.emulateNetworkConditions", SLOW_PHONE);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.evaluateOnNewDocument((prompt, verdicts) => {
        new MutationObserver((_, observer) => {
            const text = document.body ? document.body.textContent : "";
            if (window.promptAt === undefined && text.includes(prompt)) {
                window.promptAt = performance.now();
            }
            if (verdicts.some((verdict) => text.includes(verdict))) {
                window.verdictAt = performance.now();
                observer.disconnect();
            }
        }).observe(document, { childList: true, subtree: true, characterData: true });
    }, PROMPT, VERDICTS);
    const loaded = page.goto(url);
    await page.waitForFunction(() => window.promptAt !== undefined, { timeout: 60000, polling: 10 });
    if (guess) {
        await page.keyboard.press("3");
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => window.verdictAt !== undefined, { timeout: 60000, polling: 10 });
    }
    await loaded;
    const at = await page.evaluate(() => [window.promptAt, window.verdictAt]);
    await page.close();
    return at;
}

// What a whole first visit fetches, in a context of its own on the slow
// phone's link: the page up to the prompt, then the manifest, the icons and
// the worker's copies of the files, until the worker is in charge.
async function firstVisit(browser, url, sent) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", SLOW_PHONE);
    sent.length = 0;
    await page.goto(url);
    await page.waitForFunction((prompt) => document.body.textContent.includes(prompt), { timeout: 60000 }, PROMPT);
    const prompted = Date.now();
    await page.waitForFunction(async () => navigator.serviceWorker.controller !== null
        && (await caches.keys()).length === 1, { timeout: 60000, polling: 100 });
    await new Promise((resolve) => setTimeout(resolve, 1000));  // the icons a browser asks for late
    await context.close();
    const sum = (list) => list.reduce((total, { bytes }) => total + bytes, 0);
    return { toPrompt: sum(sent.filter(({ at }) => at <= prompted)), whole: sum(sent),
        files: sent.map(({ file, bytes }) => `${file} ${(bytes / 1000).toFixed(1)}`).join(", ") };
}

// Milliseconds from a real Ctrl+V of a megabyte at the prompt until the
// frame that shows it, on the slow phone's processor. The megabyte reaches
// the clipboard as a player's does: selected, and Ctrl+C.
async function pasteTime(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await page.goto(url);
    await page.waitForFunction(() => window.kestrane && window.kestrane.state === "reading", { timeout: 60000 });
    await page.evaluate(() => {
        const scratch = document.createElement("textarea");
        scratch.value = "3".repeat(2 ** 20);
        document.body.append(scratch);
        scratch.select();
    });
    await page.keyboard.down("Control");
    await page.keyboard.press("c");
    await page.keyboard.up("Control");
    await page.evaluate(() => {
        document.querySelector("body > textarea").remove();
        const field = document.getElementById("line");
        field.focus();
        window.pasted = new Promise((resolve) => {
            field.addEventListener("keydown", () => { window.pasteStart = performance.now(); }, { once: true });
            field.addEventListener("input", () => requestAnimationFrame(() =>
                setTimeout(() => resolve(performance.now() - window.pasteStart))), { once: true });
        });
    });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.keyboard.down("Control");
    await page.keyboard.press("v");
    await page.keyboard.up("Control");
    const took = await page.evaluate(() => window.pasted);
    const length = await page.evaluate(() => document.getElementById("line").value.length);
    await context.close();
    if (length !== 4095) throw new Error(`the paste left ${length} characters in the line`);
    return took;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Lighthouse's scores and metrics from the run with the median performance
// score: one run alone varies by several points.
async function lighthouseScores(port, url) {
    // an ES module, which import() finds by its file, not by NODE_PATH
    const { default: lighthouse } = await import(url_.pathToFileURL(require.resolve("lighthouse")));
    const runs = [];
    for (let run = 0; run < LIGHTHOUSE_RUNS; ++run) {
        runs.push(await lighthouse(url, { port, output: "json", logLevel: "error",
            onlyCategories: ["performance", "accessibility", "best-practices", "seo"] }));
    }
    runs.sort((a, b) => a.lhr.categories.performance.score - b.lhr.categories.performance.score);
    const result = runs[Math.floor(runs.length / 2)];
    const metrics = ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
        "cumulative-layout-shift", "speed-index"]
        .map((audit) => `${audit} ${result.lhr.audits[audit].displayValue}`).join(", ");
    return { metrics, scores: Object.fromEntries(Object.entries(result.lhr.categories)
        .map(([name, category]) => [name, Math.round(category.score * 100)])) };
}

async function main() {
    const { server, sent } = await serve();
    const base = `http://127.0.0.1:${server.address().port}`;
    const port = 9300 + Math.floor(Math.random() * 500);
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", `--remote-debugging-port=${port}`],
    });
    try {
        const visit = await firstVisit(browser, `${base}/`, sent);
        const times = { page: [], verdict: [], floor: [] };
        for (let visitNumber = 0; visitNumber < VISITS; ++visitNumber) {
            const [prompted, verdict] = await promptTime(browser, `${base}/`, true);
            times.page.push(prompted);
            times.verdict.push(verdict);
            times.floor.push((await promptTime(browser, `${base}/control.html`))[0]);
        }
        const page = median(times.page);
        const verdict = median(times.verdict);
        const floor = median(times.floor);
        const pastes = [];
        for (let paste = 0; paste < 5; ++paste) {
            pastes.push(await pasteTime(browser, `${base}/`));
        }
        const { metrics, scores } = await lighthouseScores(port, `${base}/`);

        console.log("| measure | figure | aim |");
        console.log("|---|---|---|");
        console.log(`| a first visit over HTTPS (Brotli, else gzip -9), the worker's copies included | `
            + `${(visit.whole / 1000).toFixed(1)} KB, ${(visit.toPrompt / 1000).toFixed(1)} KB of it up to the prompt `
            + "| at most 50 KB |");
        console.log(`| prompt shown, median of ${VISITS} | ${page.toFixed(0)} ms, floor ${floor.toFixed(0)} ms: `
            + `${(page / floor).toFixed(2)} times | at most 1.2 times |`);
        console.log(`| verdict of a 3 and Enter typed as the prompt shows, median of ${VISITS} | ${verdict.toFixed(0)} ms: `
            + `${(verdict / floor).toFixed(2)} times the floor's prompt | at most 2.5 times |`);
        console.log(`| a real 1 MB Ctrl+V taken and drawn, 4x slower processor, median of 5 | ${median(pastes).toFixed(0)} ms `
            + "| under 100 ms |");
        for (const [name, score] of Object.entries(scores)) {
            console.log(`| Lighthouse ${name} (mobile, median of ${LIGHTHOUSE_RUNS}) | ${score} | `
                + `${name === "performance" ? "at least 98" : "100"} |`);
        }
        console.log(`\nWhat a first visit fetched (KB, as counted; 0.0 is a 304): ${visit.files}`);
        console.log(`Lighthouse's metrics: ${metrics}`);
    } finally {
        await browser.close();
        server.close();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
