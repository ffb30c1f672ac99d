// Plays the page in headless Chromium as a person would, typing into its
// terminal, and compares what the terminal shows with a console's screen.
//
// Usage: node page_test.js CASE SITE_DIR TRANSCRIPT_DIR
//        node page_test.js screenshot SITE_DIR TRANSCRIPT_DIR OUT.png [phone]
//        node page_test.js --list      the cases, one a line, for CTest
// The site is served from 127.0.0.1, or opened from file:// where a case says.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const [caseName, siteDir, transcriptDir, screenshotFile, screenshotOf] = process.argv.slice(2);
const transcript = (name) => fs.readFileSync(path.join(transcriptDir, name), "latin1");
const WIN = caseName === "--list" ? "" : transcript("win.txt");
const LOSS = caseName === "--list" ? "" : transcript("loss.txt");
const PROMPT = "Enter your guess :";
const ROWS = 24;
const TIMEOUT = 20000;
const QUIET = 300;  // how long the screen must stay still to count as waiting
const SLOW_MODULE = 3000;  // ms that the module is held back on a slow link
const MAX_GAMES = 100;  // a win is one game in four; missing it 100 times is ~1e-13
// four elements, two blanks, three rules, a blank, the prompt with the entry,
// a blank, two verdict lines, a blank, the last line, a blank
const TYPED_LAYOUT = "TTTT__TTT_T_TT_T_";

function check(condition, message) {
    if (!condition) {
        throw new Error(message);
    }
}

// The screen a console shows for `text`: one row a line, padded with blanks.
function screenOf(text) {
    const lines = text.split("\n").map((line) => line.trimEnd());
    return lines.concat(Array(ROWS - lines.length).fill(""));
}

const board = WIN.slice(0, WIN.indexOf(PROMPT) + PROMPT.length);
// typed at a console: the entry and its Enter echoed behind the prompt
const typed = (transcript, entry) => transcript.replace(PROMPT + "\n", PROMPT + entry + "\n\n");

// wasmType: what the server calls kestrane.wasm
function serve(dir, wasmType) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": wasmType };
    const server = http.createServer((request, response) => {
        const wanted = decodeURIComponent(new URL(request.url, "http://x").pathname);
        const file = path.join(dir, path.normalize(wanted.endsWith("/") ? wanted + "index.html" : wanted));
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404).end();
            } else {
                response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
                response.end(data);
            }
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The element a game draws when the page's clock reads `now`: the glue seeds
// with the milliseconds, and the C library's rand() is musl's.
function elementAt(now) {
    const state = (6364136223846793005n * BigInt.asUintN(64, BigInt(now % 2 ** 32) - 1n) + 1n)
        % 2n ** 64n;
    return Number((state >> 33n) % 4n) + 1;
}

// A clock reading at which the game draws `element`.
function clockFor(element) {
    let now = 1765000000000;
    while (elementAt(now) !== element) {
        now += 1;
    }
    return now;
}

// Starts a new game with "Play again", on a clock at which it draws `element`.
async function newGameDrawing(page, element) {
    await page.evaluate((now) => { window.fixedClock = now; }, clockFor(element));
    await page.click("#again");
}

async function open(browser, url) {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    // the test may fix the clock that the next game is seeded from
    await page.evaluateOnNewDocument(() => {
        const now = Date.now;
        Date.now = () => window.fixedClock ?? now();
    });
    await page.goto(url);
    await page.waitForSelector(".xterm-rows");
    page.errors = errors;
    return page;
}

// What the terminal shows, row by row, and the row the cursor is on.
function screen(page) {
    return page.evaluate(() => {
        const rows = [...document.querySelectorAll(".xterm-rows > div")];
        return {
            rows: rows.map((row) => row.textContent.replace(/\u00a0/g, " ").trimEnd()),
            cursorRow: rows.findIndex((row) => row.querySelector(".xterm-cursor")),
            state: document.getElementById("terminal").dataset.state,
        };
    });
}

async function waitFor(page, what, ready) {
    const deadline = Date.now() + TIMEOUT;
    for (;;) {
        const shown = await screen(page);
        if (ready(shown)) {
            return shown;
        }
        check(Date.now() < deadline, `timed out waiting for ${what}; screen:\n${shown.rows.join("\n")}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
// the prompt is drawn, at whatever width the lines wrap
const promptShown = (s) => s.rows.some((row) => row.startsWith("Enter"));
// the game has ended and its last line is drawn
const verdictShown = (s) => s.state === "over"
    && s.rows.some((row) => /^(You have lost|Congratulations, you have won)\.$/.test(row));

async function waitForPrompt(page) {
    await waitFor(page, "the board and the prompt", (shown) => same(shown.rows, screenOf(board)));
}

// Presses a key, or a chord such as "Control+u".
async function pressKey(page, key) {
    const [modifier, main] = key.includes("+") ? key.split("+") : [null, key];
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(main);
    if (modifier) await page.keyboard.up(modifier);
}

// Line editing: the keys pressed, what the game must read, and the prompt
// line that must be left on the screen. Each game is drawn so that reading
// the right number wins and any other reading loses.
const EDITS = [
    { keys: ["4", "Backspace", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Control+u", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Escape", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["2", "1", "Control+w", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["1", "2", " ", "Control+w", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", " ", "1", "Control+w", "Enter"], reads: 4, shows: "4 " },
    { keys: ["x", "ArrowLeft", "3", "Enter"], reads: 3, shows: "3x" },
    { keys: ["x", "3", "Home", "Delete", "Enter"], reads: 3, shows: "3" },
    { keys: ["2", "Home", "End", "Backspace", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["3", "x", "ArrowLeft", "ArrowLeft", "ArrowRight", "Delete", "End", "Enter"], reads: 3, shows: "3" },
    { keys: ["3", "Control+d", "Control+d"], reads: 3, shows: "3", ended: true },
    { keys: ["Control+d"], reads: null, shows: "", ended: true },
];

// Types `keys` at the prompt and returns whether the game was won.
async function playTyped(page, keys, entry) {
    await waitForPrompt(page);
    for (const key of keys) {
        await page.keyboard.press(key);
    }
    await page.keyboard.press("Enter");
    // the terminal draws what it was given a moment later
    const shown = await waitFor(page, "the verdict", verdictShown);
    const win = screenOf(typed(WIN, entry));
    const loss = screenOf(typed(LOSS, entry));
    check(same(shown.rows, win) || same(shown.rows, loss), `screen is neither verdict:\n${shown.rows.join("\n")}`);
    const layout = shown.rows.slice(0, TYPED_LAYOUT.length).map((row) => (row ? "T" : "_")).join("");
    // the screen cannot tell trailing blank lines from unused rows: the cursor can
    check(layout === TYPED_LAYOUT && shown.cursorRow === TYPED_LAYOUT.length,
        `layout is ${layout}, cursor on row ${shown.cursorRow}`);
    check(page.errors.length === 0, `the page threw: ${page.errors.join("; ")}`);
    return same(shown.rows, win);
}

const cases = {
    async board_and_prompt_show_while_the_game_waits(page) {
        await waitForPrompt(page);
        await new Promise((resolve) => setTimeout(resolve, QUIET));
        const shown = await screen(page);
        check(same(shown.rows, screenOf(board)) && shown.state === "running",
            "the game did not wait after the prompt");
        check(shown.cursorRow === board.split("\n").length - 1, `cursor on row ${shown.cursorRow}`);
    },

    async typed_game_leaves_the_console_layout(page) {
        await playTyped(page, ["3"], "3");
    },

    // Backspace must take the 4 back: "43" would never win.
    async edited_guesses_bring_a_win_and_a_loss(page) {
        const seen = new Set();
        for (let game = 0; game < MAX_GAMES && seen.size < 2; ++game) {
            if (game > 0) {
                await page.click("#again");
            }
            seen.add(await playTyped(page, ["4", "Backspace", "3"], "3"));
        }
        check(seen.size === 2, `saw only ${seen.has(true) ? "wins" : "losses"} in ${MAX_GAMES} games`);
    },

    async line_editing_hands_the_game_what_the_echo_shows(page) {
        for (const { keys, reads, shows, ended } of EDITS) {
            const name = keys.join(" ");
            await newGameDrawing(page, reads ?? 1);
            await waitForPrompt(page);
            for (const key of keys) {
                await pressKey(page, key);
            }
            const shown = await waitFor(page, `the verdict after ${name}`, verdictShown);
            const verdict = reads === null ? LOSS : WIN;
            // ended input leaves no Enter behind the entry, as when it is piped
            const wanted = ended ? verdict.replace(PROMPT, PROMPT + shows) : typed(verdict, shows);
            check(same(shown.rows, screenOf(wanted)),
                `${name}: the game did not read ${reads} with ${JSON.stringify(shows)} shown:\n`
                + shown.rows.join("\n"));
        }
        check(page.errors.length === 0, `the page threw: ${page.errors.join("; ")}`);
    },

    async ctrl_c_at_the_prompt_gives_no_verdict(page) {
        await waitForPrompt(page);
        await page.keyboard.down("Control");
        await page.keyboard.press("c");
        await page.keyboard.up("Control");
        await waitFor(page, "the game to end", (shown) => shown.state === "interrupted");
        await page.keyboard.press("3");
        await page.keyboard.press("Enter");
        await new Promise((resolve) => setTimeout(resolve, QUIET));
        const text = (await screen(page)).rows.join("\n");
        check(!/NOOOO|HAHAHA|won|lost/.test(text), `wrote a verdict:\n${text}`);
        check(text.startsWith(board + "^C"), `the screen is not the board with ^C:\n${text}`);
    },

    async page_opened_from_a_file_plays(page) {
        await playTyped(page, ["3"], "3");
    },

    // Not every server knows WebAssembly's type.
    async page_served_without_the_webassembly_type_plays(page) {
        await playTyped(page, ["3"], "3");
    },

    // The module arrives late; what was typed meanwhile, "Play again" and
    // Ctrl-C included, reaches the game in order once it reads.
    async keys_typed_while_the_module_loads_reach_the_game(page) {
        await page.setRequestInterception(true);
        page.on("request", (request) => {
            const late = request.url().endsWith("/kestrane.js");
            setTimeout(() => request.continue(), late ? SLOW_MODULE : 0);
        });
        for (const { keys, verdict } of [
            { keys: ["3", "Enter"], verdict: WIN },
            { keys: ["4", "Control+c", "3", "Enter"], verdict: null },
        ]) {
            await page.goto(page.url(), { waitUntil: "domcontentloaded" });
            await page.waitForSelector(".xterm-rows");
            await newGameDrawing(page, 3);  // "Play again" works before the module is there
            for (const key of keys) {
                await pressKey(page, key);
            }
            check(await page.evaluate(() => typeof createKestrane === "undefined"),
                "the module arrived before the keys were typed; the test proves nothing");
            if (verdict) {
                const shown = await waitFor(page, "the verdict", verdictShown);
                check(same(shown.rows, screenOf(typed(verdict, "3"))),
                    `the typed-ahead game is not a typed game:\n${shown.rows.join("\n")}`);
            } else {
                const shown = await waitFor(page, "the interrupt", (s) => s.state === "interrupted");
                await new Promise((resolve) => setTimeout(resolve, QUIET));
                const text = (await screen(page)).rows.join("\n");
                check(text.startsWith(board + "4^C") && !/NOOOO|HAHAHA|won|lost/.test(text),
                    `Ctrl-C typed ahead did not end the game at the prompt:\n${shown.rows.join("\n")}`);
            }
        }
    },

    // A screen reader finds the board, the prompt with the entry and the
    // verdict, each once, with the verdict in a polite live region.
    async screen_reader_reads_the_game_and_hears_the_verdict(page) {
        await newGameDrawing(page, 3);
        await playTyped(page, ["3"], "3");
        const tree = await page.accessibility.snapshot();
        const texts = [];
        let live = null;
        (function walk(node, inLive) {
            if (node.role === "status") {
                live = node;
            }
            if (node.name && node.role === "StaticText") {
                texts.push({ text: node.name, live: inLive });
            }
            for (const child of node.children || []) {
                walk(child, inLive || node.role === "status");
            }
        })(tree, false);
        check(live, "no live region in the accessibility tree");
        const live_region = await page.$eval("[role=status]", (e) => e.getAttribute("aria-live"));
        check(live_region === "polite", `the live region is ${live_region}`);
        const lines = typed(WIN, "3").split("\n").filter((line) => line);
        const afterEntry = lines.indexOf(PROMPT + "3") + 1;
        for (const [at, line] of lines.entries()) {
            const found = texts.filter((t) => t.text === line);
            check(found.length === 1, `"${line}" is in the tree ${found.length} times:\n`
                + texts.map((t) => t.text).join("\n"));
            check(found[0].live === (at >= afterEntry), `"${line}" is ${found[0].live ? "" : "not "}live`);
        }
    },

    async keyboard_alone_leaves_the_terminal_and_plays_again(page) {
        await waitForPrompt(page);
        const focused = () => page.evaluate(() => document.activeElement.id
            || document.activeElement.className);
        check(await page.evaluate(() => document.activeElement === terminal.textarea),
            "the terminal does not have the focus at the start");
        const outline = await page.$eval("#terminal", (e) => getComputedStyle(e).outlineStyle);
        check(outline !== "none", `the focused terminal shows no ring (${outline})`);
        await page.keyboard.press("Tab");
        check(await focused() === "again", `Tab went to ${await focused()}`);
        await pressKey(page, "Shift+Tab");
        check(await page.evaluate(() => document.activeElement === terminal.textarea),
            `Shift-Tab went to ${await focused()}`);
        for (const key of ["Enter", " "]) {
            await page.keyboard.press("3");
            await page.keyboard.press("Enter");
            await waitFor(page, "the verdict", (s) => s.state === "over");
            await page.focus("#again");
            await page.keyboard.press(key);
            await waitForPrompt(page);
        }
    },

    // On a phone the terminal is as wide as the screen: the game's lines wrap
    // at its columns, all of them on the screen, and nothing scrolls sideways.
    async phone_shows_the_whole_game_wrapped_without_sideways_scrolling(page) {
        for (const width of [360, 320]) {
            await page.setViewport({ width, height: 740, isMobile: true, hasTouch: true });
            await newGameDrawing(page, 3);
            await waitFor(page, "the prompt", promptShown);
            await page.focus("#again");
            await page.tap("#terminal");  // brings up the phone's keyboard
            check(await page.evaluate(() => document.activeElement === terminal.textarea),
                `${width} px: a tap on the terminal does not give it the focus`);
            await page.keyboard.press("3");
            await page.keyboard.press("Enter");
            const shown = await waitFor(page, "the verdict", (s) => s.state === "over"
                && s.rows.some((row) => /^Congratulations/.test(row)));
            const { cols, fontSize, scrollWidth, clientWidth } = await page.evaluate(() => ({
                cols: terminal.cols, fontSize: terminal.options.fontSize,
                scrollWidth: document.documentElement.scrollWidth,
                clientWidth: document.documentElement.clientWidth,
            }));
            check(fontSize >= 14 && cols < 80, `${width} px: ${cols} columns at ${fontSize} px`);
            check(scrollWidth <= clientWidth, `${width} px: the page is ${scrollWidth} px wide`);
            const wrapped = typed(WIN, "3").split("\n").flatMap((line) => (line.match(
                new RegExp(`.{1,${cols}}`, "g")) || [""]).map((row) => row.trimEnd()));
            check(same(shown.rows.slice(0, wrapped.length - 1), wrapped.slice(0, -1)),
                `${width} px, ${cols} columns: not the game wrapped:\n${shown.rows.join("\n")}`);
        }
    },

    // not a test: it makes the README's picture
    async screenshot(page) {
        const phone = screenshotOf === "phone";
        await page.setViewport(phone ? { width: 360, height: 640, isMobile: true, hasTouch: true }
            : { width: 800, height: 600 });
        await newGameDrawing(page, 1);
        await waitFor(page, "the prompt", promptShown);
        await page.keyboard.press("3");
        await page.keyboard.press("Enter");
        await waitFor(page, "the verdict", verdictShown);
        await (phone ? page : await page.$("main")).screenshot({ path: screenshotFile });
    },
};

async function main() {
    if (caseName === "--list") {
        console.log(Object.keys(cases).filter((name) => name !== "screenshot").join("\n"));
        return;
    }
    const run = cases[caseName];
    check(run, `no case ${caseName}; the cases are ${Object.keys(cases).join(", ")}`);
    // here, so that listing the cases needs no npm packages
    const puppeteer = require("puppeteer-core");
    const server = await serve(siteDir, caseName === "page_served_without_the_webassembly_type_plays"
        ? "application/octet-stream" : "application/wasm");
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        // no sandbox as root; no calls home on a machine with no network
        args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"],
    });
    try {
        const url = caseName === "page_opened_from_a_file_plays"
            ? "file://" + path.resolve(siteDir, "index.html")
            : `http://127.0.0.1:${server.address().port}/`;
        await run(await open(browser, url));
        console.log(`ok ${caseName}`);
    } finally {
        await browser.close();
        server.close();
    }
}

main().catch((error) => {
    console.log(`FAIL ${caseName}: ${error.message}`);
    process.exit(1);
});
