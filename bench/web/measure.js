// The page's benchmark: what a visit downloads, how soon the prompt shows
// beside a control page that draws the same board with xterm.js alone, and
// Lighthouse's mobile scores. The site is served gzipped from 127.0.0.1, and
// the visits run on a simulated slow phone: 4x slower processor, 150 ms
// round trips and 1.6 Mbit/s down.
//
// Usage: node bench/web/measure.js SITE_DIR   (NODE_PATH: puppeteer-core, lighthouse)
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const url_ = require("url");
const zlib = require("zlib");
const puppeteer = require("puppeteer-core");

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
            const body = zlib.gzipSync(data, { level: 9 });
            sent.push({ file: path.basename(file), bytes: body.length, at: Date.now() });
            response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain",
                "Content-Encoding": "gzip", "Cache-Control": "no-store" });
            response.end(body);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, sent })));
}

// Milliseconds from the start of navigation until the prompt is drawn, on a
// first visit: past the HTTP cache and any service worker that an earlier
// visit installed. `prompted` is given the clock's time when it was drawn.
async function promptTime(browser, url, prompted = () => {}) {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.setBypassServiceWorker", { bypass: true });
    await cdp.send("Network.emulateNetworkConditions", SLOW_PHONE);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.evaluateOnNewDocument(() => {
        new MutationObserver((_, observer) => {
            const rows = document.querySelector(".xterm-rows");
            if (rows && rows.textContent.includes("Enter your guess :")) {
                window.promptAt = performance.now();
                observer.disconnect();
            }
        }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await page.goto(url);
    await page.waitForFunction(() => window.promptAt !== undefined, { timeout: 60000 });
    const [at, origin] = await page.evaluate(() => [window.promptAt, performance.timeOrigin]);
    prompted(origin + at);
    await page.close();
    return at;
}

// Milliseconds from a paste of a megabyte at the prompt until it is drawn,
// on the slow phone's processor.
async function pasteTime(browser, url) {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    await page.goto(url);
    await page.waitForFunction(() => document.querySelector(".xterm-rows").textContent.includes("Enter your guess :"),
        { timeout: 60000 });
    const took = await page.evaluate(() => new Promise((resolve) => {
        const text = "3".repeat(2 ** 20);
        const start = performance.now();
        terminal.paste(text);
        terminal.write("", () => requestAnimationFrame(() => resolve(performance.now() - start)));
    }));
    await page.close();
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
        // what a first visit asks for before the prompt shows: the manifest,
        // the icons and the service worker's copies of the files come after
        sent.length = 0;
        let beforePrompt = [];
        await promptTime(browser, `${base}/`, (shown) => { beforePrompt = sent.filter(({ at }) => at <= shown); });
        const visit = beforePrompt.reduce((sum, { bytes }) => sum + bytes, 0);
        const files = beforePrompt.map(({ file, bytes }) => `${file} ${(bytes / 1000).toFixed(1)}`).join(", ");

        const times = { page: [], control: [] };
        for (let visitNumber = 0; visitNumber < VISITS; ++visitNumber) {
            times.page.push(await promptTime(browser, `${base}/`));
            times.control.push(await promptTime(browser, `${base}/control.html`));
        }
        const page = median(times.page);
        const floor = median(times.control);
        const pastes = [];
        for (let paste = 0; paste < 5; ++paste) {
            pastes.push(await pasteTime(browser, `${base}/`));
        }
        const { metrics, scores } = await lighthouseScores(port, `${base}/`);

        console.log("| measure | figure | aim |");
        console.log("|---|---|---|");
        console.log(`| a visit, gzipped | ${(visit / 1000).toFixed(1)} KB (${files}) | at most 150 KB |`);
        console.log(`| prompt shown, median of ${VISITS} | ${page.toFixed(0)} ms, control ${floor.toFixed(0)} ms: `
            + `${(page / floor).toFixed(2)}x | at most 1.25x |`);
        console.log(`| a 1 MB paste taken and drawn, 4x slower processor, median of 5 | ${median(pastes).toFixed(0)} ms `
            + "| well under a second |");
        for (const [name, score] of Object.entries(scores)) {
            console.log(`| Lighthouse ${name} (mobile, median of ${LIGHTHOUSE_RUNS}) | ${score} | ${name === "performance" ? "at least 90" : "100"} |`);
        }
        console.log(`\nLighthouse's metrics: ${metrics}`);
    } finally {
        await browser.close();
        server.close();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
