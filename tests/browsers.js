// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The three browser engines that the page's tests drive, each from Debian's
// packages and behind the same few calls, so that every case runs unchanged
// in each: Chromium over the DevTools protocol and Firefox over WebDriver
// BiDi (both through puppeteer-core), and WebKitGTK's MiniBrowser over W3C
// WebDriver (through selenium-webdriver), on an Xvfb display of its own, as
// it has no headless mode.
//
// launch(engine, { javascript }) starts the engine's browser once, and
// browserFor(engine, javascript) gives a test the one CTest keeps for it; its
// session() gives a page in a fresh context of its own (no cookies, caches or
// service workers of another session's), or with { incognito: false } in
// Chromium's own context, where a page can be installed; a session has:
//   goto(url), startLoading(url) (returns once the page's board is parsed,
//   before its load; null where the driver waits for that), evaluate(fn,
//   ...args), press(...keys), click(selector),
//   tap(selector), viewport(width, height, phone), screenshot(file, selector),
//   accessibility() (null where the driver has no accessibility tree),
//   installabilityErrors() (Chromium's alone, else null), consoleErrors()
//   (what the console showed as errors so far; null where the driver cannot
//   tell), cdp(method, params) (Chromium's DevTools protocol, else null),
//   touch (whether viewport(..., true) emulates a touch screen), engine, close()
// A key is a name as puppeteer spells it ("Enter", "ArrowLeft", "3") or a
// chord ("Control+u", "Shift+Insert").
//
// What each engine's driver gives, which a case that needs it says it left
// out where it is null or false:
// - Chromium alone: installability errors, an input method's composition
//   and a phone keyboard's insertion (Input.imeSetComposition,
//   Input.insertText), and an emulated touch screen, so the Enter button;
// - Chromium and Firefox: the console's errors, Shift+Insert's paste, and
//   the worker's copies taken from the page's HTTP cache (WebKit fetches
//   them anew);
// - WebKitGTK, in CI, twice missed a Tab under load: the keyboard case
//   presses a focus key once more if the page never saw it, and fails one
//   seen and not obeyed.
// WebKit is driven through selenium-webdriver 4.27, the newest that Debian
// 12's Node 18.19 runs; its Builder knows MiniBrowser by no name, so each
// session is made with WebDriver.createSession on the driver's address.
// MiniBrowser has no window narrower than its toolbar, so a phone's width is
// a frame of that size around the page. Chromium's fresh contexts install
// nothing, so the installing case runs in its own context and origin. The
// engines are whatever Debian ships, and differ between machines: a bare
// Debian 12 made by debootstrap has no security archive.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const FIREFOX = process.env.FIREFOX || "/usr/bin/firefox-esr";
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";

const ENGINES = ["chromium", "firefox", "webkit"];

function puppeteerLaunch(engine, javascript) {
    const puppeteer = require("puppeteer-core");  // here, so that listing needs no npm packages
    return puppeteer.launch(engine === "chromium" ? {
        executablePath: CHROMIUM,
        // scrollbars drawn, as a desktop draws them; no sandbox as root; no
        // calls home on a machine with no network
        ignoreDefaultArgs: ["--hide-scrollbars"],
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"],
    } : {
        browser: "firefox",
        executablePath: FIREFOX,
        extraPrefsFirefox: { "javascript.enabled": javascript },
    });
}

const puppeteerSessions = (engine, browser, javascript, close) => ({
    session: ({ incognito = true } = {}) => puppeteerSession(engine, browser, javascript,
        incognito || engine !== "chromium"),
    close,
});

async function puppeteerBrowser(engine, { javascript = true } = {}) {
    const browser = await puppeteerLaunch(engine, javascript);
    return puppeteerSessions(engine, browser, javascript, () => browser.close());
}

async function puppeteerSession(engine, browser, javascript, incognito) {
    const context = incognito ? await browser.createBrowserContext() : null;
    const page = await (context || browser).newPage();
    const errors = [];
    page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
    page.on("pageerror", (error) => errors.push(String(error)));
    if (!javascript && engine === "chromium") {
        await page.setJavaScriptEnabled(false);
    }
    let mobile = false;
    let cdp = null;  // one DevTools session for the page's calls
    return {
        goto: (url) => page.goto(url),
        async startLoading(url) {
            await page.goto("about:blank");  // so that the board found is the new page's
            page.goto(url).catch(() => {});  // its end is not waited for
            await page.waitForSelector("#end");
        },
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        async press(...keys) {
            for (const key of keys) {
                const [modifier, main] = key.includes("+") ? key.split("+") : [null, key];
                if (modifier) await page.keyboard.down(modifier);
                await page.keyboard.press(main);
                if (modifier) await page.keyboard.up(modifier);
            }
        },
        click: (selector) => page.click(selector),
        tap: (selector) => (mobile ? page.tap(selector) : page.click(selector)),
        async viewport(width, height, phone = false) {
            mobile = phone && engine === "chromium";  // Firefox's driver emulates no touch screen
            if (engine === "chromium") {
                await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile });
                return;
            }
            // BiDi's own command: puppeteer's also sets a screen orientation,
            // which Firefox ESR 140 (Debian 12's) lacks
            await page.mainFrame().browsingContext.setViewport({ viewport: { width, height } });
            const inner = await page.evaluate(() => [innerWidth, innerHeight]);
            if (inner[0] !== width || inner[1] !== height) {
                throw new Error(`the window is ${inner.join(" by ")} px, not ${width} by ${height}`);
            }
        },
        async screenshot(file, selector) {
            await (selector ? await page.$(selector) : page).screenshot({ path: file });
        },
        accessibility: engine === "chromium" ? () => page.accessibility.snapshot() : null,
        installabilityErrors: engine === "chromium" ? async () => {
            const client = await page.createCDPSession();
            return (await client.send("Page.getInstallabilityErrors")).installabilityErrors;
        } : null,
        consoleErrors: () => errors.slice(),
        cdp: engine === "chromium" ? async (method, params) => {
            cdp ??= await page.createCDPSession();
            return cdp.send(method, params);
        } : null,
        get touch() { return mobile; },
        engine,
        close: () => (context || page).close(),
    };
}

const freePort = () => new Promise((resolve, reject) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
        const { port } = server.address();
        server.close(() => resolve(port));
    }).on("error", reject);
});

// An X display of its own: Xvfb picks a free number and writes it to a pipe.
function xvfb() {
    return new Promise((resolve, reject) => {
        const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            { stdio: ["ignore", "ignore", "ignore", "pipe"] });
        let said = "";
        server.stdio[3].on("data", (data) => {
            said += data;
            if (said.includes("\n")) resolve({ server, display: `:${said.trim()}` });
        });
        server.on("error", reject);
        server.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
    });
}

function miniBrowser() {
    const lib = "/usr/lib";
    for (const arch of fs.readdirSync(lib)) {
        for (const api of ["webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"]) {
            const file = path.join(lib, arch, api, "MiniBrowser");
            if (fs.existsSync(file)) return file;
        }
    }
    throw new Error("no MiniBrowser under /usr/lib (package webkit2gtk-driver)");
}

// One display and one driver; a session is a MiniBrowser of its own.
async function webkitDriver() {
    const display = await xvfb();
    const port = await freePort();
    // (with --host, its sessions' commands go unanswered)
    const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`],
        { stdio: "ignore", env: { ...process.env, DISPLAY: display.display } });
    return { url: `http://127.0.0.1:${port}`, stop: () => { driver.kill(); display.server.kill(); } };
}

async function webkitBrowser({ javascript = true } = {}) {
    const { url, stop } = await webkitDriver();
    return { session: () => webkitSession(url, javascript), close: stop };
}

// A session through selenium-webdriver, on the driver at `url`; its calls
// as puppeteer's are named.
async function webkitSession(url, javascript) {
    const { By, Capabilities, Key, WebDriver } = require("selenium-webdriver");
    const { Executor, HttpClient } = require("selenium-webdriver/http");
    const capabilities = new Capabilities({
        // the whole page, as puppeteer's goto: a script run while it loads
        // goes unanswered
        pageLoadStrategy: "normal",
        "webkitgtk:browserOptions": { binary: miniBrowser(),
            args: ["--automation", ...(javascript ? [] : ["--enable-javascript=false"])] },
    });
    // A session of the driver's own: selenium's Builder wants a browser it
    // knows by name, and MiniBrowser is none. The driver may still be starting.
    let driver;
    for (let tries = 0; ; ++tries) {
        try {
            driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
            await driver.getSession();
            break;
        } catch (error) {
            if (tries === 50) throw error;
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }
    // an answer that never comes fails the call, and not the whole run
    await driver.manage().setTimeouts({ script: 60000 });
    const keys = { Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Delete: Key.DELETE, ArrowLeft: Key.ARROW_LEFT,
        ArrowRight: Key.ARROW_RIGHT, Home: Key.HOME, End: Key.END, Escape: Key.ESCAPE, Tab: Key.TAB,
        Control: Key.CONTROL, Shift: Key.SHIFT, Alt: Key.ALT, Insert: Key.INSERT };
    const key = (name) => keys[name] || name;
    let frame = null;  // the phone's screen, when there is one
    let frameDir = null;  // where its document is
    let current = null;  // the page's address, in that frame or not
    return {
        async goto(to) {
            current = to;
            await driver.get(frame ? frame(to) : to);
            if (frame) await driver.switchTo().frame(0);
        },
        startLoading: null,  // the driver answers nothing before a page's load
        evaluate: (fn, ...args) => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
            Promise.resolve((${fn}).apply(null, [...arguments].slice(0, -1))).then(done,
                (error) => done({ thrown: String(error) }));`, ...args).then((value) => {
            if (value && value.thrown) throw new Error(value.thrown);
            return value;
        }),
        async press(...chords) {
            const actions = driver.actions();
            for (const chord of chords) {
                const [modifier, main] = chord.includes("+") ? chord.split("+") : [null, chord];
                if (modifier) actions.keyDown(key(modifier));
                actions.keyDown(key(main)).keyUp(key(main));
                if (modifier) actions.keyUp(key(modifier));
            }
            await actions.perform();
        },
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        tap(selector) {
            return this.click(selector);  // a click is what WebDriver has for both
        },
        // MiniBrowser's window is no narrower than its toolbar, so a phone's
        // screen is a frame of that size around the page, reloaded in it.
        // The frame's document is a file: a data: URL's would keep the
        // policy of the page it was opened from, which refuses its frame.
        async viewport(width, height) {
            frameDir ??= fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-frame-"));
            const file = path.join(frameDir, "frame.html");
            frame = (inner) => {
                fs.writeFileSync(file, `<!DOCTYPE html><body style="margin:0">
                    <iframe src="${inner}" style="width:${width}px;height:${height}px;border:0"></iframe>`);
                return pathToFileURL(file).href;
            };
            await this.goto(current);
        },
        async screenshot(file, selector) {
            const png = await (selector ? (await driver.findElement(By.css(selector))).takeScreenshot()
                : driver.takeScreenshot());
            fs.writeFileSync(file, Buffer.from(png, "base64"));
        },
        accessibility: null,
        installabilityErrors: null,
        consoleErrors: null,
        cdp: null,
        touch: false,
        engine: "webkit",
        async close() {
            await driver.quit().catch(() => {});
            if (frameDir) fs.rmSync(frameDir, { recursive: true, force: true });
        },
    };
}

function launch(engine, options) {
    if (engine === "webkit") return webkitBrowser(options);
    if (ENGINES.includes(engine)) return puppeteerBrowser(engine, options);
    throw new Error(`no engine ${engine}; the engines are ${ENGINES.join(", ")}`);
}

// A browser that tests/browser_keeper.js keeps, as CTest's fixture keeps one
// an engine, with launch()'s calls; its close() leaves the browser running
// for the next run.
async function attach(engine, file) {
    const kept = JSON.parse(fs.readFileSync(file, "utf8"));
    if (kept.engine !== engine) throw new Error(`${file} keeps ${kept.engine}, not ${engine}`);
    if (engine === "webkit") {
        return { session: () => webkitSession(kept.endpoint, true), close: async () => {} };
    }
    const browser = await require("puppeteer-core").connect({ browserWSEndpoint: kept.endpoint,
        ...(engine === "firefox" ? { protocol: "webDriverBiDi" } : {}) });
    return puppeteerSessions(engine, browser, true, () => browser.disconnect());
}

// The engine's browser for a test: the one that CTest's fixture keeps
// (KESTRANE_BROWSER names its file), else one of this process's own, started
// once; one with JavaScript off is always its own.
const browsers = {};
function browserFor(engine, javascript = true) {
    const keptBy = process.env.KESTRANE_BROWSER;
    browsers[javascript] ??= keptBy && javascript ? attach(engine, keptBy) : launch(engine, { javascript });
    return browsers[javascript];
}
async function closeBrowsers() {
    for (const browser of Object.values(browsers)) await (await browser).close();
}

// The command line of a script of the page's cases, `node SCRIPT --list`
// (ENGINE.CASE for each of its `engines` and each case, one a line, which
// CTest registers) or `node SCRIPT ENGINE FIELD... [CASE...]`: each case
// named, or every one of `names` without, is a test of node's own runner,
// which `play(engine, name, ...fields)` runs; the browsers close after the
// last.
function runCases(script, engines, names, fields, play) {
    const args = process.argv.slice(2);
    if (args[0] === "--list") {
        for (const engine of engines) for (const name of names) console.log(`${engine}.${name}`);
        return;
    }
    const [engine, ...rest] = args;
    const given = rest.slice(0, fields.length), chosen = rest.slice(fields.length);
    const unknown = chosen.filter((name) => !names.includes(name));
    if (!engines.includes(engine) || given.length < fields.length || unknown.length) {
        console.error(`${unknown.length ? `no case ${unknown.join(", ")}; ` : ""}`
            + `usage: node ${script} ENGINE ${fields.join(" ")} [CASE...] | node ${script} --list`
            + ` (the engines: ${engines.join(", ")})`);
        process.exit(2);
    }
    const { test, after } = require("node:test");
    after(closeBrowsers);
    for (const name of chosen.length ? chosen : names) test(name, () => play(engine, name, ...given));
}

module.exports = { ENGINES, launch, attach, browserFor, closeBrowsers, freePort, puppeteerLaunch, webkitDriver,
    runCases };
