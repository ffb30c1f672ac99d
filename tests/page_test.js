// Plays the page in each browser engine as a person would, typing into its
// terminal, and compares what the terminal shows with a console's screen.
// Every case runs in every engine, through the few calls of tests/browsers.js.
//
// Usage: node page_test.js ENGINE.CASE SITE_DIR TRANSCRIPT_DIR
//        node page_test.js screenshot ENGINE SITE_DIR TRANSCRIPT_DIR OUT.png [phone]
//        node page_test.js --list      ENGINE.CASE, one a line, for CTest
// The site is served from 127.0.0.1, or opened from file:// where a case
// says, with the test's own script put first in index.html: a record of what
// the page threw. A test hands the page its seed, as the console's tests hand
// play() theirs, and finds the seed that draws an element as a player would.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { ENGINES, launch } = require("./browsers.js");
const { LINE_MAX } = require("../web/editor.js");

const PROMPT = "Enter your guess :";
const ROWS = 24;
const TIMEOUT = 20000;
const QUIET = 300;  // how long the screen must stay still to count as waiting
const SLOW_MODULE = 3000;  // ms that the module is held back on a slow link
// what the page loads, each of which may fail to arrive
const SERVED_FILES = ["xterm.js", "xterm.css", "page.js", "kestrane.js", "kestrane.wasm"];

let WIN = "";
let LOSS = "";

function check(condition, message) {
    if (!condition) {
        throw new Error(message);
    }
}

// The screen a console `cols` wide shows for `text`: its lines wrapped, one
// row a piece, padded with blank rows to the terminal's height.
function screenOf(text, cols = 80, rows = ROWS) {
    const lines = text.split("\n").flatMap((line) =>
        (line.match(new RegExp(`.{1,${cols}}`, "g")) || [""]).map((row) => row.trimEnd()));
    return lines.concat(Array(Math.max(0, rows - lines.length)).fill(""));
}

const board = () => WIN.slice(0, WIN.indexOf(PROMPT) + PROMPT.length);
// typed at a console: the entry and its Enter echoed behind the prompt
const typed = (transcript, entry) => transcript.replace(PROMPT + "\n", PROMPT + entry + "\n\n");

// The test's script, first in the page's head.
function prelude({ noWebAssembly = false, refuseWorker = false } = {}) {
    return `<script>
        window.pageErrors = [];
        addEventListener("error", (event) => pageErrors.push(String(event.message)));
        addEventListener("unhandledrejection", (event) => pageErrors.push(String(event.reason)));
        ${noWebAssembly ? "delete window.WebAssembly;" : ""}
        ${refuseWorker ? `if (navigator.serviceWorker) navigator.serviceWorker.register =
            () => Promise.reject(new DOMException("storage is full", "SecurityError"));` : ""}
    </script>`;
}
const withPrelude = (html, site) => html.replace("<head>", "<head>" + prelude(site));

// Serves the site as a case asks: `missing` answers 404, `slow` comes
// SLOW_MODULE late, kestrane.wasm is of type `wasmType`, `offline` answers
// nothing as if the network were gone, `pageOnly` answers only index.html as
// if the link dropped just after it, and `dir` serves another site.
function serve(dir, site) {
    const server = http.createServer((request, response) => {
        // under /visit-N/, the same site at an address of its own, which no
        // cache of an earlier visit answers
        const wanted = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/visit-\d+\//, "/");
        const file = path.join(server.site.dir || dir, path.normalize(wanted.endsWith("/") ? wanted + "index.html" : wanted));
        const name = path.basename(file);
        if (server.site.offline || (server.site.pageOnly && name !== "index.html")) {
            request.socket.destroy();
            return;
        }
        const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
            ".wasm": server.site.wasmType || "application/wasm", ".png": "image/png",
            ".webmanifest": "application/manifest+json" };
        fs.readFile(file, (error, data) => {
            if (error || name === server.site.missing) {
                response.writeHead(404, { "Cache-Control": "no-store" }).end();
                return;
            }
            setTimeout(() => {
                response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain",
                    "Cache-Control": "no-store" });
                response.end(name === "index.html" ? withPrelude(data.toString(), server.site) : data);
            }, name === server.site.slow ? SLOW_MODULE : 0);
        });
    });
    server.site = site;  // a case may change it between visits
    server.dir = dir;
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// A copy of the site to open from the disk, with the test's script in it.
function copyOfSite(dir, site) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-site-"));
    for (const name of fs.readdirSync(dir)) {
        if (name !== site.missing) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
    }
    const index = path.join(copy, "index.html");
    fs.writeFileSync(index, withPrelude(fs.readFileSync(index, "utf8"), site));
    return copy;
}

// Starts a new game with "Play again", handing the page `seed`.
async function newGameOn(page, seed) {
    await page.evaluate((seed) => { window.kestraneSeed = seed; }, seed);
    await page.click("#again");
}

// Starts a new game with "Play again", on a seed that draws `element`.
async function newGameDrawing(page, element) {
    await newGameOn(page, await seedDrawing(page, element));
}

// A seed that draws `element`, found as a player would: on each seed in
// turn, a game that guesses it, until one is won.
const seeds = new Map();
async function seedDrawing(page, element) {
    for (let seed = 0; !seeds.has(element); seed += 1) {
        check(seed < 100, `no seed up to 100 draws ${element}: is the page's seed its own?`);
        await newGameOn(page, seed);
        await page.press(String(element), "Enter");
        const shown = await waitFor(page, `the verdict on seed ${seed}`, verdictShown);
        if (shown.rows.includes("Congratulations, you have won.")) {
            seeds.set(element, seed);
        }
    }
    return seeds.get(element);
}

// What the terminal shows, row by row, the row the cursor is on, and the
// page's state: the game's, and any fault it reported.
function screen(page) {
    return page.evaluate(() => {
        const rows = [...document.querySelectorAll(".xterm-rows > div")];
        let cols = 0;  // none where page.js did not run
        try {
            cols = terminal.cols;
        } catch {}
        return {
            rows: rows.map((row) => row.textContent.replace(/\u00a0/g, " ").trimEnd()),
            cursorRow: rows.findIndex((row) => row.querySelector(".xterm-cursor")),
            cols,
            state: document.getElementById("terminal").dataset.state,
            fault: document.getElementById("fault").textContent,
            errors: window.pageErrors,
        };
    });
}

// Looks until what `look` gives is `ready`, and returns it; `told` says
// what the last look saw when time runs out. A look may fail while the page
// loads anew ("Try again" reloads it); the next one is taken then.
async function poll(what, look, ready, told) {
    const deadline = Date.now() + TIMEOUT;
    for (;;) {
        const seen = await look().then((value) => ({ value }), (error) => ({ error }));
        if (!seen.error && ready(seen.value)) {
            return seen.value;
        }
        check(Date.now() < deadline, `timed out waiting for ${what}`
            + (seen.error ? `; the page: ${seen.error.message}` : told(seen.value)));
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Waits until the screen is `ready`.
const waitFor = (page, what, ready) => poll(what, () => screen(page), ready,
    (shown) => `; fault: "${shown.fault}"; screen:\n${shown.rows.join("\n")}`);
const pause = () => new Promise((resolve) => setTimeout(resolve, QUIET));

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
// the prompt is drawn, at whatever width the lines wrap
const promptShown = (s) => s.rows.some((row) => row.startsWith("Enter"));
// the game has ended and its last line is drawn
const verdictShown = (s) => s.state === "over"
    && s.rows.some((row) => /^(You have lost|Congratulations, you have won)\.$/.test(row));
const noVerdict = (text) => !/NOOOO|HAHAHA|won|lost/.test(text);

async function waitForPrompt(page) {
    await waitFor(page, "the board and the prompt",
        (shown) => same(shown.rows, screenOf(board(), shown.cols, shown.rows.length)));
}

function checkNoErrors(shown) {
    check(shown.errors.length === 0, `the page threw: ${shown.errors.join("; ")}`);
}

// Waits until `fn`, run in the page, gives something true, and returns it.
const until = (page, what, fn) => poll(what, () => page.evaluate(fn), Boolean, () => "");

// The page's caches: each one's name, with each file it holds and the
// SHA-256 of its bytes.
function cachedFiles(page) {
    return page.evaluate(async () => {
        const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0")).join("");
        const found = {};
        for (const name of await caches.keys()) {
            const cache = await caches.open(name);
            found[name] = {};
            for (const request of await cache.keys()) {
                const bytes = await (await cache.match(request)).arrayBuffer();
                found[name][new URL(request.url).pathname.slice(1)] = hex(await crypto.subtle.digest("SHA-256", bytes));
            }
        }
        return found;
    });
}

// Once the first game waits for its guess, the page keeps its files and is
// answered from them: it has one cache, and a worker in charge of it.
const kept = (page) => until(page, "the page's files kept for a visit with no network",
    async () => navigator.serviceWorker.controller !== null && (await caches.keys()).length === 1);

// The same site as the next release would serve it: a page of its own, and
// a service worker whose cache is named anew.
function nextRelease(dir) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-next-"));
    for (const name of fs.readdirSync(dir)) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
    const edit = (name, from, to) => {
        const file = path.join(copy, name);
        const text = fs.readFileSync(file, "utf8");
        check(text.includes(from), `${name} has no ${from}`);
        fs.writeFileSync(file, text.replace(from, to));
    };
    edit("index.html", "<title>Kestrane</title>", "<title>Kestrane, the next release</title>");
    edit("sw.js", /const CACHE = "kestrane-[^"]*/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[0],
        `const CACHE = "kestrane-next`);
    return copy;
}

// Types `keys` at the prompt of a game that draws 3, and checks the screen
// that a console shows for `entry`, whose game reads `reads`.
async function playTyped(page, keys, entry = keys.join("")) {
    await newGameDrawing(page, 3);
    await waitForPrompt(page);
    await page.press(...keys, "Enter");
    // the terminal draws what it was given a moment later
    const shown = await waitFor(page, "the verdict", verdictShown);
    const cols = await page.evaluate(() => terminal.cols);
    const wanted = screenOf(typed(WIN, entry), cols, shown.rows.length);
    check(same(shown.rows, wanted), `not the console's screen for ${JSON.stringify(entry).slice(0, 80)}:\n`
        + shown.rows.join("\n"));
    // the screen cannot tell trailing blank lines from unused rows: the cursor can
    const last = wanted.indexOf("Congratulations, you have won.");
    check(shown.cursorRow === last + 2, `cursor on row ${shown.cursorRow}, the last line on ${last}`);
    checkNoErrors(shown);
    return shown;
}

// Line editing: the keys pressed, what the game must read, and the prompt
// line that must be left on the screen. Each game is drawn so that reading
// the right number wins and any other reading loses.
const EDITS = [
    { keys: ["4", "Backspace", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Control+u", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Escape", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["3", "Alt+b", "Enter"], reads: 3, shows: "3" },  // Esc with a key erases nothing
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

// What a screen reader finds: each text of the page outside what is hidden
// from it, with whether it is in a live region.
function readableTexts(page) {
    return page.evaluate(() => {
        const texts = [];
        (function walk(node, live) {
            if (node.nodeType === Node.TEXT_NODE) {
                if (node.textContent.trim()) texts.push({ text: node.textContent, live });
                return;
            }
            if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute("aria-hidden") === "true"
                || getComputedStyle(node).display === "none" || node.tagName === "NOSCRIPT") {
                return;
            }
            for (const child of node.childNodes) {
                walk(child, live || node.getAttribute("role") === "status");
            }
        })(document.body, false);
        return texts;
    });
}

// The cases, each with how the site is served (`site`) and opened (`from`).
const cases = {
    board_and_prompt_show_while_the_game_waits: {
        async run(page) {
            await waitForPrompt(page);
            await pause();
            const shown = await screen(page);
            check(same(shown.rows, screenOf(board())) && shown.state === "running",
                "the game did not wait after the prompt");
            check(shown.cursorRow === board().split("\n").length - 1, `cursor on row ${shown.cursorRow}`);
        },
    },

    line_editing_hands_the_game_what_the_echo_shows: {
        async run(page) {
            for (const { keys, reads, shows, ended } of EDITS) {
                const name = keys.join(" ");
                await newGameDrawing(page, reads ?? 1);
                await waitForPrompt(page);
                await page.press(...keys);
                const shown = await waitFor(page, `the verdict after ${name}`, verdictShown);
                const verdict = reads === null ? LOSS : WIN;
                // ended input leaves no Enter behind the entry, as when it is piped
                const wanted = ended ? verdict.replace(PROMPT, PROMPT + shows) : typed(verdict, shows);
                check(same(shown.rows, screenOf(wanted)),
                    `${name}: the game did not read ${reads} with ${JSON.stringify(shows)} shown:\n`
                    + shown.rows.join("\n"));
                checkNoErrors(shown);
            }
        },
    },

    // The line reaches the right margin and goes on: the echo stays the line
    // that the game reads, whatever is edited across the wrap.
    line_across_the_margin_echoes_what_the_game_reads: {
        async run(page) {
            const cols = await page.evaluate(() => terminal.cols);
            const fill = cols - PROMPT.length;  // the prompt's row is full
            const xs = (count) => Array(count).fill("x");
            await playTyped(page, ["3", ...xs(fill - 1), "y", "Backspace", "Backspace", "z", "ArrowLeft",
                "ArrowLeft", "Delete", "Home", "End", ...xs(cols)], "3" + "x".repeat(fill - 3) + "z"
                + "x".repeat(cols));
        },
    },

    // A megabyte pasted is one edit: kept to a console's 4095 characters,
    // drawn at once, and the next key still answers.
    a_megabyte_pasted_is_kept_to_the_line_and_read: {
        async run(page) {
            await newGameDrawing(page, 3);
            await waitForPrompt(page);
            await page.evaluate((size) => terminal.paste("3" + "x".repeat(size)), 2 ** 20);
            await page.press("Backspace", "Enter");
            const entry = "3" + "x".repeat(LINE_MAX - 2);
            const shown = await waitFor(page, "the verdict", verdictShown);
            const cols = await page.evaluate(() => terminal.cols);
            check(same(shown.rows, screenOf(typed(WIN, entry), cols, shown.rows.length)),
                `not the game that read 3 behind a whole line:\n${shown.rows.join("\n").slice(0, 2000)}`);
            const heard = (await readableTexts(page)).map((t) => t.text);
            check(heard.includes(PROMPT + entry), "the screen reader's copy is not the line");
            checkNoErrors(shown);
        },
    },

    ctrl_c_at_the_prompt_gives_no_verdict_and_says_so: {
        async run(page) {
            await waitForPrompt(page);
            await page.press("4", "Control+c");
            await waitFor(page, "the game to end", (shown) => shown.state === "interrupted");
            await page.press("3", "Enter");
            await pause();
            const text = (await screen(page)).rows.join("\n");
            check(noVerdict(text), `wrote a verdict:\n${text}`);
            check(text.startsWith(board() + "4^C"), `the screen is not the board with 4^C:\n${text}`);
            const live = (await readableTexts(page)).filter((t) => t.live).map((t) => t.text);
            check(live.some((text) => text.includes("Ctrl-C")), `the live region says ${JSON.stringify(live)}`);
        },
    },

    // The game's WebAssembly arrives late; what was typed meanwhile, "Play
    // again" and Ctrl-C included, reaches the game in order once it reads.
    keys_typed_while_the_module_loads_reach_the_game: {
        site: { slow: "kestrane.wasm" },
        async run(page, url) {
            await seedDrawing(page, 3);  // once the module is there: its games type nothing ahead
            for (const [visit, { keys, verdict }] of [
                { keys: ["3", "Enter"], verdict: WIN },
                { keys: ["4", "Control+c", "3", "Enter"], verdict: null },
            ].entries()) {
                await page.goto(`${url}visit-${visit}/`);  // where no kept file answers
                await waitFor(page, "the terminal", (s) => s.rows.length > 0);
                await newGameDrawing(page, 3);  // "Play again" works before the module is there
                await page.press(...keys);
                check((await screen(page)).rows.every((row) => !row),
                    "the game started before the keys were typed; the test proves nothing");
                if (verdict) {
                    const shown = await waitFor(page, "the verdict", verdictShown);
                    check(same(shown.rows, screenOf(typed(verdict, "3"))),
                        `the typed-ahead game is not a typed game:\n${shown.rows.join("\n")}`);
                } else {
                    const shown = await waitFor(page, "the interrupt", (s) => s.state === "interrupted");
                    await pause();
                    const text = (await screen(page)).rows.join("\n");
                    check(text.startsWith(board() + "4^C") && noVerdict(text),
                        `Ctrl-C typed ahead did not end the game at the prompt:\n${shown.rows.join("\n")}`);
                }
            }
        },
    },

    // A screen reader finds the board, the prompt with the entry and the
    // verdict, each once, with the verdict in a polite live region; where
    // the driver gives the browser's accessibility tree, it is read there too.
    screen_reader_reads_the_game_and_hears_the_verdict: {
        async run(page) {
            await playTyped(page, ["3"]);
            const lines = typed(WIN, "3").split("\n").filter((line) => line);
            const afterEntry = lines.indexOf(PROMPT + "3") + 1;
            const checkTexts = (texts, where) => {
                for (const [at, line] of lines.entries()) {
                    const found = texts.filter((t) => t.text === line);
                    check(found.length === 1, `${where}: "${line}" is there ${found.length} times:\n`
                        + texts.map((t) => t.text).join("\n"));
                    check(found[0].live === (at >= afterEntry),
                        `${where}: "${line}" is ${found[0].live ? "" : "not "}live`);
                }
            };
            checkTexts(await readableTexts(page), "the page");
            const live = await page.evaluate(() => document.querySelector("[role=status]").getAttribute("aria-live"));
            check(live === "polite", `the live region is ${live}`);
            if (page.accessibility) {
                const texts = [];
                (function walk(node, inLive) {
                    if (node.name && node.role === "StaticText") texts.push({ text: node.name, live: inLive });
                    for (const child of node.children || []) walk(child, inLive || node.role === "status");
                })(await page.accessibility(), false);
                checkTexts(texts, "the accessibility tree");
            }
        },
    },

    keyboard_alone_leaves_the_terminal_and_plays_again: {
        async run(page) {
            await waitForPrompt(page);
            const focused = () => page.evaluate(() => (document.activeElement === terminal.textarea
                ? "terminal" : document.activeElement.id || document.activeElement.tagName));
            check(await focused() === "terminal", `${await focused()} has the focus at the start`);
            const outline = await page.evaluate(() => getComputedStyle(document.getElementById("terminal")).outlineStyle);
            check(outline !== "none", `the focused terminal shows no ring (${outline})`);
            await page.press("Tab");
            check(await focused() === "again", `Tab went to ${await focused()}`);
            await page.press("Shift+Tab");
            check(await focused() === "terminal", `Shift-Tab went to ${await focused()}`);
            for (const key of ["Enter", " "]) {
                await page.press("3", "Enter");
                await waitFor(page, "the verdict", (s) => s.state === "over");
                await page.press("Tab");
                check(await focused() === "again", `Tab went to ${await focused()}`);
                await page.press(key);
                await waitForPrompt(page);
            }
        },
    },

    // The text is drawn a glyph a cell, with rows as far apart as a
    // console's, and no scrollbar covers it at any width, in a desktop's
    // window, where the scrollbars take room.
    text_sits_in_its_cells_clear_of_any_scrollbar: {
        async run(page) {
            for (const [width, height] of [[1024, 768], [360, 740]]) {
                await page.viewport(width, height);
                const shown = await playTyped(page, ["3"]);
                const drawn = await page.evaluate(() => {
                    const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
                    const viewport = document.querySelector(".xterm-viewport");
                    const rows = [...document.querySelectorAll(".xterm-rows > div")];
                    const spaced = [...document.querySelectorAll(".xterm-rows span")]
                        .filter((span) => parseFloat(span.style.letterSpacing || 0) !== 0)
                        .map((span) => span.textContent);
                    return { spaced, visible: viewport.getBoundingClientRect().left + viewport.clientWidth,
                        right: screen.right, pitch: rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top,
                        fontSize: terminal.options.fontSize };
                });
                check(drawn.spaced.length === 0, `${width} px: glyphs set apart: ${JSON.stringify(drawn.spaced)}`);
                check(drawn.pitch >= 1.2 * drawn.fontSize,
                    `${width} px: rows ${drawn.pitch} px apart at ${drawn.fontSize} px`);
                check(drawn.right <= drawn.visible + 0.5,
                    `${width} px: the text ends at ${drawn.right} px, the terminal shows it to ${drawn.visible}`);
                checkNoErrors(shown);
            }
        },
    },

    // On a phone the terminal is as wide as the screen: the game's lines wrap
    // at its columns, all of them on the screen, and nothing scrolls sideways.
    phone_shows_the_whole_game_wrapped_without_sideways_scrolling: {
        async run(page) {
            for (const width of [360, 320]) {
                await page.viewport(width, 740, true);
                await newGameDrawing(page, 3);
                await waitFor(page, "the prompt", promptShown);
                await page.evaluate(() => document.getElementById("again").focus());
                await page.tap("#terminal");  // brings up the phone's keyboard
                check(await page.evaluate(() => document.activeElement === terminal.textarea),
                    `${width} px: a tap on the terminal does not give it the focus`);
                await page.press("3", "Enter");
                const shown = await waitFor(page, "the verdict", (s) => s.state === "over"
                    && s.rows.some((row) => /^Congratulations/.test(row)));
                const { cols, fontSize, scrollWidth, clientWidth } = await page.evaluate(() => ({
                    cols: terminal.cols, fontSize: terminal.options.fontSize,
                    scrollWidth: document.documentElement.scrollWidth,
                    clientWidth: document.documentElement.clientWidth,
                }));
                check(fontSize >= 14 && cols < 80, `${width} px: ${cols} columns at ${fontSize} px`);
                check(scrollWidth <= clientWidth, `${width} px: the page is ${scrollWidth} px wide`);
                check(same(shown.rows, screenOf(typed(WIN, "3"), cols, shown.rows.length)),
                    `${width} px, ${cols} columns: not the game wrapped:\n${shown.rows.join("\n")}`);
            }
        },
    },

    // Each file that does not arrive is named, where a screen reader hears
    // it, with a way to try again, which then plays once the file is there.
    a_file_that_does_not_arrive_is_named_with_a_retry: {
        site: {},
        async run(page, url, server) {
            for (const [visit, missing] of SERVED_FILES.entries()) {
                server.site = { missing };
                await page.goto(`${url}visit-${visit}/`);
                const shown = await waitFor(page, `word that ${missing} did not arrive`, (s) => s.fault);
                check(shown.fault.includes(`${missing} did not arrive`) && noVerdict(shown.rows.join("\n")),
                    `without ${missing} the page says "${shown.fault}"`);
                const role = await page.evaluate(() => document.getElementById("fault").getAttribute("role"));
                check(role === "alert", `the fault is in a ${role}`);
                check(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
            }
            server.site = {};
            await page.click("#retry");
            await waitForPrompt(page);
        },
    },

    // From the disk the module comes inside a script.
    a_file_missing_from_the_disk_is_named: {
        from: "file",
        site: { missing: "kestrane-wasm.js" },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            check(shown.fault.includes("kestrane-wasm.js did not arrive"), `the page says "${shown.fault}"`);
        },
    },

    browser_without_webassembly_is_told_so: {
        site: { noWebAssembly: true },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            check(/cannot run WebAssembly/.test(shown.fault), `the page says "${shown.fault}"`);
            checkNoErrors(shown);
        },
    },

    // After one visit over HTTP the page plays a whole game with no network.
    offline_after_one_visit_plays_a_whole_game: {
        async run(page, url, server) {
            await waitForPrompt(page);
            await kept(page);
            server.site = { offline: true };
            await page.goto(url);
            await playTyped(page, ["3"]);
        },
    },

    // A new release reaches a player who is online by the second load after
    // it is served, and never in the middle of a game; then none of the old
    // release's files is left.
    new_release_reaches_the_player_by_the_second_load: {
        async run(page, url, server) {
            await waitForPrompt(page);
            await kept(page);
            const next = nextRelease(server.dir);
            try {
                server.site = { dir: next };
                await page.goto(url);  // the first load: the old release, while the new one comes
                await waitForPrompt(page);
                await until(page, "the next release's files kept and the old ones gone",
                    async () => (await caches.keys()).join() === "kestrane-next");
                await page.press("3", "Enter");
                await waitFor(page, "the verdict of the game begun before the update", verdictShown);
                await page.goto(url);  // the second load
                const title = await page.evaluate(() => document.title);
                check(title === "Kestrane, the next release", `the second load shows "${title}"`);
                await waitForPrompt(page);
                const cached = await cachedFiles(page);
                const wanted = {};
                for (const name of Object.keys(cached["kestrane-next"] || {})) {
                    const bytes = fs.readFileSync(path.join(next, name));  // as served, with the test's script
                    wanted[name] = crypto.createHash("sha256")
                        .update(name === "index.html" ? withPrelude(bytes.toString(), server.site) : bytes).digest("hex");
                }
                const sorted = (files) => Object.entries(files || {}).sort();
                check(same(Object.keys(cached), ["kestrane-next"]) && Object.keys(wanted).length >= 6
                    && same(sorted(cached["kestrane-next"]), sorted(wanted)),
                    `the caches hold ${JSON.stringify(cached)}, not the next release's files alone`);
            } finally {
                fs.rmSync(next, { recursive: true });
            }
        },
    },

    // The link drops after the page itself: the page says that it needs the
    // network once, and offers to try again.
    first_visit_that_loses_the_link_says_it_needs_the_network_once: {
        site: { pageOnly: true },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            check(/did not arrive/.test(shown.fault) && /needs the network once/.test(shown.fault),
                `the page says "${shown.fault}"`);
            check(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
        },
    },

    // A browser finds what it needs to install the page: its manifest, each
    // icon at the size the manifest says, and iOS's icon and name.
    page_installs_with_its_name_and_icons: {
        async run(page, url) {
            await waitForPrompt(page);
            await kept(page);
            if (page.installabilityErrors) {
                const errors = await page.installabilityErrors();
                check(errors.length === 0, `Chromium finds it not installable: ${JSON.stringify(errors)}`);
            }
            const found = await page.evaluate(async () => {
                const link = document.querySelector("link[rel=manifest]");
                const manifest = await (await fetch(link.href)).json();
                const size = (src) => new Promise((resolve) => {
                    const image = new Image();
                    image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
                    image.onerror = () => resolve("not there");
                    image.src = new URL(src, link.href);
                });
                for (const icon of manifest.icons) icon.loaded = await size(icon.src);
                const apple = document.querySelector("link[rel=apple-touch-icon]");
                return { manifest, apple: apple && await size(apple.href),
                    appleTitle: document.querySelector("meta[name=apple-mobile-web-app-title]")?.content,
                    start: new URL(manifest.start_url, link.href).href, scope: new URL(manifest.scope, link.href).href };
            });
            const { manifest } = found;
            check(manifest.name && manifest.short_name && manifest.description && manifest.display === "standalone"
                && manifest.background_color && manifest.theme_color, `the manifest: ${JSON.stringify(manifest)}`);
            check(found.scope === url && found.start.startsWith(found.scope), `starts at ${found.start}, in ${found.scope}`);
            for (const icon of manifest.icons) {
                check(icon.loaded === icon.sizes, `${icon.src} is ${icon.loaded}, not ${icon.sizes}`);
            }
            const sizes = (purpose) => manifest.icons.filter((icon) => icon.purpose === purpose).map((icon) => icon.sizes);
            check(same([...sizes("any"), ...sizes("maskable")].sort(), ["192x192", "512x512"]) && sizes("maskable").length === 1,
                `the icons: ${JSON.stringify(manifest.icons)}`);
            check(found.apple === "180x180" && found.appleTitle === "Kestrane",
                `iOS gets an icon of ${found.apple}, named ${found.appleTitle}`);
        },
    },

    game_that_stops_on_an_error_says_it_cannot_go_on: {
        async run(page) {
            await waitForPrompt(page);
            // the glue turns the typed line into bytes: make that throw, from
            // a script of the page's (a driver's own script is muted in Chromium)
            await page.evaluate(() => {
                const script = document.createElement("script");
                script.textContent = "TextEncoder.prototype.encode = () => { throw new Error('broken'); };";
                document.head.append(script);
            });
            await page.press("3", "Enter");
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            check(/could not go on/.test(shown.fault) && noVerdict(shown.rows.join("\n")),
                `the page says "${shown.fault}"`);
        },
    },

    page_without_javascript_says_what_it_needs: {
        javascript: false,
        async run(page) {
            const text = await page.evaluate(() => document.body.innerText);
            check(/Turn JavaScript on/.test(text), `the page reads:\n${text}`);
            check(await page.evaluate(() => getComputedStyle(document.getElementById("terminal")).display === "none"),
                "an empty terminal is drawn");
        },
    },

    // not a test: it makes the README's pictures
    screenshot: {
        async run(page, url, server, [file, of]) {
            const phone = of === "phone";
            await page.viewport(...(phone ? [360, 640, true] : [800, 600]));
            await newGameDrawing(page, 1);
            await waitFor(page, "the prompt", promptShown);
            await page.press("3", "Enter");
            await waitFor(page, "the verdict", verdictShown);
            await page.screenshot(file, phone ? null : "main");
        },
    },
};

// A typed game shows a console's screen however the site is served and
// opened: each entry says only how.
const PLAYED = {
    typed_game_shows_the_console_screen: {},
    page_opened_from_a_file_plays: { from: "file" },
    // not every server knows WebAssembly's type
    page_served_without_the_webassembly_type_plays: { site: { wasmType: "application/octet-stream" } },
    // a private window, or storage full: it plays online as before
    page_whose_browser_refuses_to_keep_it_plays: { site: { refuseWorker: true } },
};
for (const [name, how] of Object.entries(PLAYED)) {
    cases[name] = {
        ...how,
        async run(page) {
            await playTyped(page, ["3"]);
            // what the browser says besides, where its driver tells (a manifest refused, say)
            const said = page.consoleErrors ? page.consoleErrors() : [];
            check(said.length === 0, `the console shows errors: ${said.join("; ")}`);
        },
    };
}

async function runCase(engine, name, siteDir, extra) {
    const { site = {}, from, javascript = true, run } = cases[name];
    const server = await serve(siteDir, site);
    const copy = from === "file" ? copyOfSite(siteDir, site) : null;
    const url = copy ? "file://" + path.join(copy, "index.html") : `http://127.0.0.1:${server.address().port}/`;
    const page = await launch(engine, { javascript });
    try {
        await page.goto(url);
        if (javascript) {
            await waitFor(page, "the terminal or a fault", (shown) => shown.rows.length > 0 || shown.fault);
        }
        await run(page, url, server, extra);
        console.log(`ok ${engine}.${name}`);
        return 0;
    } finally {
        await page.close();
        server.close();
        if (copy) fs.rmSync(copy, { recursive: true });
    }
}

async function main() {
    const args = process.argv.slice(2);
    if (args[0] === "--list") {
        const names = Object.keys(cases).filter((name) => name !== "screenshot");
        console.log(ENGINES.flatMap((engine) => names.map((name) => `${engine}.${name}`)).join("\n"));
        return 0;
    }
    const [engine, name] = args[0] === "screenshot" ? [args.splice(1, 1)[0], "screenshot"] : args[0].split(".");
    const [, siteDir, transcriptDir, ...extra] = args;
    check(cases[name] && ENGINES.includes(engine),
        `no case ${args[0]}; the engines are ${ENGINES.join(", ")}, the cases ${Object.keys(cases).join(", ")}`);
    WIN = fs.readFileSync(path.join(transcriptDir, "win.txt"), "latin1");
    LOSS = fs.readFileSync(path.join(transcriptDir, "loss.txt"), "latin1");
    return runCase(engine, name, path.resolve(siteDir), extra);
}

main().then((status) => process.exit(status), (error) => {
    console.log(`FAIL ${process.argv[2]}: ${error.message}`);
    process.exit(1);
});
