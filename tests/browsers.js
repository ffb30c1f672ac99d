// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The three browser engines that the page's tests drive, each from Debian's
// packages and behind the same few calls, so that every case runs unchanged
// in each: Chromium over the DevTools protocol and Firefox over WebDriver
// BiDi (both through puppeteer-core), and WebKitGTK's MiniBrowser over W3C
// WebDriver, on an Xvfb display of its own, as it has no headless mode.
//
// launch(engine, { javascript }) starts the engine's browser once; its
// session() gives a page in a fresh context of its own (no cookies, caches or
// service workers of another session's), or with { incognito: false } in
// Chromium's own context, where a page can be installed; a session has:
//   goto(url), evaluate(fn, ...args), press(...keys), click(selector),
//   tap(selector), viewport(width, height, phone), screenshot(file, selector),
//   accessibility() (null where the driver has no accessibility tree),
//   installabilityErrors() (Chromium's alone, else null), consoleErrors()
//   (what the console showed as errors so far; null where the driver cannot
//   tell), cdp(method, params) (Chromium's DevTools protocol, else null),
//   touch (whether viewport(..., true) emulates a touch screen), engine, close()
// A key is a name as puppeteer spells it ("Enter", "ArrowLeft", "3") or a
// chord ("Control+u", "Shift+Insert").
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const path = require("path");

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const FIREFOX = process.env.FIREFOX || "/usr/bin/firefox-esr";
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";

const ENGINES = ["chromium", "firefox", "webkit"];

async function puppeteerBrowser(engine, { javascript = true } = {}) {
    const puppeteer = require("puppeteer-core");  // here, so that listing needs no npm packages
    const browser = await puppeteer.launch(engine === "chromium" ? {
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
    return {
        session: ({ incognito = true } = {}) => puppeteerSession(engine, browser, javascript,
            incognito || engine !== "chromium"),
        close: () => browser.close(),
    };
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

// W3C WebDriver's keys, by puppeteer's names.
const WEBDRIVER_KEYS = {
    Enter: "\uE007", Backspace: "\uE003", Delete: "\uE017", ArrowLeft: "\uE012", ArrowRight: "\uE014",
    Home: "\uE011", End: "\uE010", Escape: "\uE00C", Tab: "\uE004", Control: "\uE009", Shift: "\uE008",
    Alt: "\uE00A", Insert: "\uE016",
};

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
async function webkitBrowser({ javascript = true } = {}) {
    const display = await xvfb();
    const port = await freePort();
    // (with --host, its sessions' commands go unanswered)
    const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`],
        { stdio: "ignore", env: { ...process.env, DISPLAY: display.display } });
    const stop = () => { driver.kill(); display.server.kill(); };
    return {
        session: () => webkitSession(`http://127.0.0.1:${port}`, javascript),
        close: stop,
    };
}

async function webkitSession(base, javascript) {
    async function call(method, where, body) {
        // an answer that never comes fails the call, and not the whole run
        const response = await fetch(base + where, { method, headers: { "Content-Type": "application/json" },
            body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(60000) });
        const { value } = await response.json();
        if (value && value.error) throw new Error(`WebDriver ${where}: ${value.error}: ${value.message}`);
        return value;
    }
    let session;
    for (let tries = 0; ; ++tries) {
        try {
            session = await call("POST", "/session", { capabilities: { alwaysMatch: {
                // the whole page, as puppeteer's goto: a script run while it
                // loads goes unanswered
                pageLoadStrategy: "normal",
                "webkitgtk:browserOptions": { binary: miniBrowser(),
                    args: ["--automation", ...(javascript ? [] : ["--enable-javascript=false"])] },
            } } });
            break;
        } catch (error) {
            if (tries === 50) throw error;
            await new Promise((resolve) => setTimeout(resolve, 100));  // the driver is starting
        }
    }
    const at = `/session/${session.sessionId}`;
    const element = async (selector) => Object.values(
        await call("POST", `${at}/element`, { using: "css selector", value: selector }))[0];
    let frame = null;  // the phone's screen, when there is one
    let current = null;  // the page's address, in that frame or not
    const keyActions = (key) => {
        const [modifier, main] = key.includes("+") ? key.split("+") : [null, key];
        const value = (name) => WEBDRIVER_KEYS[name] || name;
        const down = (name) => ({ type: "keyDown", value: value(name) });
        const up = (name) => ({ type: "keyUp", value: value(name) });
        return modifier ? [down(modifier), down(main), up(main), up(modifier)] : [down(main), up(main)];
    };
    return {
        async goto(url) {
            current = url;
            await call("POST", `${at}/url`, { url: frame ? frame(url) : url });
            if (frame) await call("POST", `${at}/frame`, { id: 0 });
        },
        evaluate: (fn, ...args) => call("POST", `${at}/execute/async`, {
            script: `const done = arguments[arguments.length - 1];
                Promise.resolve((${fn}).apply(null, [...arguments].slice(0, -1))).then(done,
                    (error) => done({ thrown: String(error) }));`,
            args,
        }).then((value) => {
            if (value && value.thrown) throw new Error(value.thrown);
            return value;
        }),
        press: (...keys) => call("POST", `${at}/actions`, {
            actions: [{ type: "key", id: "keyboard", actions: keys.flatMap(keyActions) }],
        }),
        click: async (selector) => call("POST", `${at}/element/${await element(selector)}/click`, {}),
        tap(selector) {
            return this.click(selector);  // a click is what WebDriver has for both
        },
        // MiniBrowser's window is no narrower than its toolbar, so a phone's
        // screen is a frame of that size around the page, reloaded in it
        async viewport(width, height) {
            frame = (inner) => "data:text/html," + encodeURIComponent(`<!DOCTYPE html><body style="margin:0">
                <iframe src="${inner}" style="width:${width}px;height:${height}px;border:0"></iframe>`);
            await this.goto(current);
        },
        async screenshot(file, selector) {
            const png = await call("GET", selector ? `${at}/element/${await element(selector)}/screenshot`
                : `${at}/screenshot`);
            fs.writeFileSync(file, Buffer.from(png, "base64"));
        },
        accessibility: null,
        installabilityErrors: null,
        consoleErrors: null,
        cdp: null,
        touch: false,
        engine: "webkit",
        async close() {
            await call("DELETE", at).catch(() => {});
        },
    };
}

function launch(engine, options) {
    if (engine === "webkit") return webkitBrowser(options);
    if (ENGINES.includes(engine)) return puppeteerBrowser(engine, options);
    throw new Error(`no engine ${engine}; the engines are ${ENGINES.join(", ")}`);
}

module.exports = { ENGINES, launch };
