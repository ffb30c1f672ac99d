// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Plays the page in each browser engine as a person would, typing into its
// field with the driver's keyboard and pasting through the clipboard, and
// compares the text it shows with a console's. Every case runs in every
// engine, each in a fresh context of one browser, through the few calls of
// tests/browsers.js.
//
// Usage: node page_test.js ENGINE SITE_DIR TRANSCRIPT_DIR [CASE...]
//        node page_test.js --list      ENGINE.CASE, one a line, for CTest
// Each case named (every case, without one) is a test of node's own runner,
// which says how each went. The site is served from 127.0.0.1 by
// tests/page_server.js, or opened from file:// where a case says, with the
// test's own script put first in index.html: a record of what the page
// threw. A test hands the page its seed (kestrane.seed), as the console's
// tests hand play() theirs, and finds the seed that draws an element as a
// player would.
"use strict";

const assert = require("node:assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { ENGINES, browserFor, runCases } = require("./browsers.js");
const { asServed, changedBoard, copyOfSite, serve, sha256 } = require("./page_server.js");
const { texts, readTranscripts, typed, onScreen, waitFor, until, verdictShown, noVerdict, waitForPrompt, checkNoErrors,
    newGameOn, newGameDrawing, seedDrawing, cachedForOffline, playTyped } = require("./page_player.js");

const LINE_MAX = 4095;  // as a Linux terminal keeps of one line
const QUIET = 300;  // how long the page must stay still to count as waiting
// what the page loads besides itself, each of which may fail to arrive
const SERVED_FILES = ["page.js", "kestrane.js"];

const pause = () => new Promise((resolve) => setTimeout(resolve, QUIET));

// Puts `text` on the clipboard as a player does: selected in a field of its
// own, and Ctrl+C. The field is gone after, and the page's field focused.
async function copyToClipboard(page, text) {
    await page.evaluate((text) => {
        const scratch = document.createElement("textarea");
        scratch.id = "scratch";
        scratch.value = text;
        document.body.append(scratch);
        scratch.select();
    }, text);
    await page.press("Control+c");
    await page.evaluate(() => {
        document.getElementById("scratch").remove();
        document.getElementById("line").focus();
    });
}

// What is on the clipboard, pasted with Ctrl+V into a field of its own. The
// page's field is focused after.
async function clipboardText(page) {
    await page.evaluate(() => {
        const scratch = document.createElement("textarea");
        scratch.id = "scratch";
        document.body.append(scratch);
        scratch.focus();
    });
    await page.press("Control+v");
    return page.evaluate(() => {
        const scratch = document.getElementById("scratch");
        scratch.remove();
        document.getElementById("line").focus();
        return scratch.value;
    });
}

// Where the field's line starts, and where the prompt ends, on the screen.
function caretAndPrompt(page) {
    return page.evaluate(() => {
        const field = document.getElementById("line");
        const box = field.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(document.getElementById("transcript"));
        const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
        const last = rects[rects.length - 1];
        return { left: box.left + parseFloat(getComputedStyle(field).textIndent), top: box.top,
            promptRight: last.right, promptTop: last.top };
    });
}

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
                found[name][new URL(request.url).pathname.slice(1) || "index.html"] = hex(await crypto.subtle.digest("SHA-256", bytes));
            }
        }
        return found;
    });
}

// The same site as the next release would serve it: a page of its own, and
// a service worker whose cache is named anew.
function nextRelease(dir) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-next-"));
    for (const name of fs.readdirSync(dir)) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
    const edit = (name, from, to) => {
        const file = path.join(copy, name);
        const text = fs.readFileSync(file, "utf8");
        assert.ok(text.includes(from), `${name} has no ${from}`);
        fs.writeFileSync(file, text.replace(from, to));
    };
    edit("index.html", "<title>Kestrane</title>", "<title>Kestrane, the next release</title>");
    edit("sw.js", /const CACHE = "kestrane-[^"]*/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[0],
        `const CACHE = "kestrane-next`);
    return copy;
}

// Line editing: the keys pressed, what the game must read, and the prompt
// line that must be left in the text. Each game is drawn so that reading the
// right number wins and any other reading loses. The browser edits; Enter,
// Ctrl-D, Esc and Ctrl-U are the page's.
const EDITS = [
    { keys: ["4", "Backspace", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Control+u", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["4", "Escape", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["2", "1", "Control+Backspace", "3", "Enter"], reads: 3, shows: "3" },
    { keys: ["x", "ArrowLeft", "3", "Enter"], reads: 3, shows: "3x" },
    { keys: ["x", "3", "Home", "Delete", "End", "Enter"], reads: 3, shows: "3" },
    { keys: ["3", "x", "ArrowLeft", "ArrowLeft", "ArrowRight", "Delete", "End", "Enter"], reads: 3, shows: "3" },
    // a line that wraps onto a second row: Home and End go to the ends of
    // the whole line, as a console's do, not of the row
    { keys: [..."x".repeat(100), "Home", "3", "Enter"], reads: 3, shows: "3" + "x".repeat(100) },
    { keys: ["3", ..."x".repeat(99), "Home", "End", "Backspace", "Enter"], reads: 3, shows: "3" + "x".repeat(98) },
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
        async run(page, url) {
            // in the page as served, for the first paint, before any script runs
            const html = await (await fetch(url)).text();
            const served = /<span id="board">([^<]*)<\/span>/.exec(html);
            assert.ok(served, "the served page has no board");
            assert.equal(served[1].replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&"), texts.board,
                "the served page's board");
            await waitForPrompt(page);
            await pause();
            const shown = await onScreen(page);
            assert.ok(shown.text === texts.board && shown.state === "reading" && shown.field === "",
                `the game did not wait after the prompt: ${shown.state}`);
            assert.ok(shown.focused === "line", `${shown.focused} has the focus, not the line`);
            // in the first game and in one that "Play again" began, before any key and after one
            for (const game of ["the first game", "a new game"]) {
                if (game === "a new game") {
                    await page.click("#again");
                    await waitForPrompt(page);
                }
                for (const typed of [[], ["3"]]) {
                    await page.press(...typed);
                    const at = await caretAndPrompt(page);
                    assert.ok(Math.abs(at.left - at.promptRight) < 1 && Math.abs(at.top - at.promptTop) < 2,
                        `${game}, with ${JSON.stringify(typed.join(""))} typed: the line starts at ${at.left},`
                        + `${at.top}, the prompt ends at ${at.promptRight},${at.promptTop}`);
                }
            }
        },
    },

    line_editing_hands_the_game_what_the_echo_shows: {
        async run(page) {
            for (const { keys, reads, shows, ended } of EDITS) {
                const name = keys.join(" ").replace(/(x ){9,}/g, (run) => `x*${run.length / 2} `);
                await newGameDrawing(page, reads ?? 1);
                await page.press(...keys);
                const shown = await waitFor(page, `the verdict after ${name}`, verdictShown);
                const verdict = reads === null ? texts.loss : texts.win;
                // ended input leaves no Enter behind the entry, as when it is piped
                const wanted = ended ? verdict.replace(texts.prompt, texts.prompt + shows) : typed(verdict, shows);
                assert.ok(shown.text === wanted,
                    `${name}: the game did not read ${reads} with ${JSON.stringify(shows)} shown:\n${shown.text}`);
                checkNoErrors(shown);
            }
        },
    },

    // A line longer than the row wraps as a console's does, at 80 columns
    // at most, and stays in sight whole; nothing scrolls sideways.
    long_line_wraps_and_stays_in_sight_at_any_width: {
        async run(page) {
            for (const [width, height] of [[1024, 768], [360, 740], [320, 640]]) {
                await page.viewport(width, height);
                await newGameDrawing(page, 3);
                const rowsOf = () => page.evaluate(() => {
                    const field = document.getElementById("line");
                    return Math.round(field.clientHeight / parseFloat(getComputedStyle(field).lineHeight));
                });
                if (width === 1024) {  // the prompt's row holds 80 columns
                    await page.press("3", ...Array(80 - texts.prompt.length - 1).fill("x"));
                    assert.ok(await rowsOf() === 1, "80 columns do not fit on the prompt's row");
                    await page.press("x");
                    assert.ok(await rowsOf() === 2, "the 81st column is not on a row of its own");
                    await page.press("Escape");
                }
                const entry = "3" + "x".repeat(150);
                await page.press(...entry);
                const seen = await page.evaluate(() => {
                    const field = document.getElementById("line");
                    const box = field.getBoundingClientRect();
                    return { left: box.left, right: box.right, rows: field.clientHeight,
                        hidden: field.scrollHeight - field.clientHeight, value: field.value,
                        scrollWidth: document.documentElement.scrollWidth,
                        clientWidth: document.documentElement.clientWidth };
                });
                assert.ok(seen.value === entry, `${width} px: the field holds ${seen.value}`);
                assert.ok(seen.left >= 0 && seen.right <= seen.clientWidth && seen.hidden <= 1,
                    `${width} px: the line is at ${seen.left}..${seen.right} of ${seen.clientWidth}, `
                    + `${seen.hidden} px of it scrolled away`);
                assert.ok(seen.scrollWidth <= seen.clientWidth, `${width} px: the page is ${seen.scrollWidth} px wide`);
                await page.press("Enter");
                const shown = await waitFor(page, "the verdict", verdictShown);
                assert.ok(shown.text === typed(texts.win, entry), `${width} px: not the game that read 3:\n${shown.text}`);
            }
        },
    },

    // A megabyte pasted with a real Ctrl+V, or Shift+Insert, is cut to a
    // console's 4095 characters, and the next key still answers.
    a_megabyte_pasted_is_cut_to_a_line_and_read: {
        async run(page) {
            await newGameDrawing(page, 3);
            await copyToClipboard(page, "3" + "x".repeat(2 ** 20));
            // WebKitGTK binds no Shift+Insert for a driver's keys
            for (const paste of [...(page.engine === "webkit" ? [] : ["Shift+Insert"]), "Control+v"]) {
                await page.press("Escape", paste);
                const value = await page.evaluate(() => document.getElementById("line").value);
                assert.ok(value.length === LINE_MAX && value.startsWith("3x"),
                    `${paste} left ${value.length} characters in the line`);
            }
            await page.press("Backspace", "Enter");
            const entry = "3" + "x".repeat(LINE_MAX - 2);
            const shown = await waitFor(page, "the verdict", verdictShown);
            assert.ok(shown.text === typed(texts.win, entry), `not the game that read 3 behind a whole line:\n`
                + shown.text.slice(0, 2000));
            checkNoErrors(shown);
        },
    },

    // What an input method composes, and what an Android keyboard inserts,
    // reaches the game once.
    composed_and_inserted_text_reaches_the_game_once: {
        async run(page) {
            if (!page.cdp) {
                console.log("# no input method in this engine's driver: only the keys typed are tried");
                await playTyped(page, ["3"]);
                return;
            }
            for (const enter of [
                async () => {
                    await page.cdp("Input.imeSetComposition", { text: "3", selectionStart: 1, selectionEnd: 1 });
                    await page.cdp("Input.insertText", { text: "3" });
                },
                () => page.cdp("Input.insertText", { text: "3" }),
            ]) {
                await newGameDrawing(page, 3);
                await enter();
                await page.press("Enter");
                const shown = await waitFor(page, "the verdict", verdictShown);
                assert.ok(shown.text === typed(texts.win, "3"), `not the game that read one 3:\n${shown.text}`);
            }
        },
    },

    // Ctrl-C with text selected copies it, and the game goes on; with
    // nothing selected it ends the game with no verdict, shown and heard.
    ctrl_c_copies_a_selection_and_else_ends_the_game: {
        async run(page) {
            await waitForPrompt(page);
            await page.press("3", "4", "Shift+ArrowLeft", "Control+c");
            await pause();
            let shown = await onScreen(page);
            assert.ok(shown.state === "reading" && shown.field === "34", `Ctrl-C on a selection: ${shown.state}, `
                + `the line ${JSON.stringify(shown.field)}`);
            assert.ok(await clipboardText(page) === "4", "Ctrl-C did not copy the selection");
            await page.press("Escape", "4", "Control+c");
            shown = await waitFor(page, "the game to end", (s) => s.state === "interrupted");
            assert.ok(shown.text === texts.board + "4^C", `the text is not the board with 4^C:\n${shown.text}`);
            const live = (await readableTexts(page)).filter((t) => t.live).map((t) => t.text);
            assert.deepEqual(live, ["^C"], "what the live region says");
            await page.press("3", "Enter");
            await pause();
            shown = await onScreen(page);
            assert.ok(noVerdict(shown.text) && shown.field === null, `went on after Ctrl-C:\n${shown.text}`);
        },
    },

    // Select-all and copy give the whole game, each line once.
    whole_game_selected_and_copied_gives_each_line_once: {
        async run(page) {
            await playTyped(page, ["3"]);
            // at once, where the verdict leaves the focus, as a player does
            await page.press("Control+a", "Control+c");
            const copied = (await clipboardText(page)).split("\n").map((line) => line.trimEnd());
            const lines = typed(texts.win, "3").split("\n").filter((line) => line.trim());
            let at = -1;
            for (const line of lines) {
                const found = copied.filter((copy) => copy === line).length;
                assert.ok(found === 1, `"${line}" is copied ${found} times:\n${copied.join("\n")}`);
                assert.ok(copied.indexOf(line) > at, `"${line}" is copied out of order:\n${copied.join("\n")}`);
                at = copied.indexOf(line);
            }
        },
    },

    // On a phone the field asks for the number pad, with no corrections, in
    // a font that Safari does not zoom in on; a tap on the text brings up
    // the keyboard, and a touch screen has an Enter button.
    phone_field_asks_for_the_number_pad_and_has_an_enter_button: {
        async run(page) {
            await page.viewport(360, 740, true);
            await newGameDrawing(page, 3);
            const field = await page.evaluate(() => {
                const line = document.getElementById("line");
                const attributes = Object.fromEntries(["inputmode", "enterkeyhint", "autocapitalize", "autocorrect",
                    "autocomplete", "spellcheck"].map((name) => [name, line.getAttribute(name)]));
                return { attributes, size: parseFloat(getComputedStyle(line).fontSize),
                    textSize: parseFloat(getComputedStyle(document.getElementById("transcript")).fontSize) };
            });
            const sorted = (object) => Object.entries(object).sort();
            // "none" is "off"'s synonym, which Debian 12's Firefox ESR gives back
            if (field.attributes.autocapitalize === "none") field.attributes.autocapitalize = "off";
            assert.deepEqual(sorted(field.attributes), sorted({ inputmode: "numeric", enterkeyhint: "enter",
                autocapitalize: "off", autocorrect: "off", autocomplete: "off", spellcheck: "false" }),
            "the field's attributes");
            assert.ok(field.size >= 16 && field.textSize === field.size,
                `the field at ${field.size} px, the text at ${field.textSize} px`);
            await page.evaluate(() => document.getElementById("again").focus());
            await page.tap("#transcript");
            assert.ok((await onScreen(page)).focused === "line", "a tap on the text does not focus the field");
            await page.press("3");
            const button = await page.evaluate(() => document.getElementById("enter").getClientRects().length > 0);
            assert.ok(button === page.touch, `the Enter button is ${button ? "" : "not "}shown`);
            if (page.touch) {
                await page.tap("#enter");
            } else {
                await page.press("Enter");
            }
            const shown = await waitFor(page, "the verdict", verdictShown);
            assert.ok(shown.text === typed(texts.win, "3"), `not the game that read 3:\n${shown.text}`);
        },
    },

    // "Play again" pressed at once after the guess, while the verdict may
    // still be coming, on a slow processor, ten times: from the press on,
    // nothing of the old game shows, at any moment.
    play_again_at_once_shows_nothing_of_the_old_game: {
        async run(page) {
            if (page.cdp) await page.cdp("Emulation.setCPUThrottlingRate", { rate: 4 });
            await page.evaluate(() => {
                const transcript = document.getElementById("transcript");
                window.seenTexts = [];
                new MutationObserver(() => window.seenTexts.push(transcript.textContent))
                    .observe(transcript, { childList: true, subtree: true, characterData: true });
                document.getElementById("again").addEventListener("click", () => { window.seenTexts = []; }, true);
            });
            for (let time = 0; time < 10; ++time) {
                await waitForPrompt(page);
                await page.press("3", "Enter");
                await page.click("#again");
                await waitForPrompt(page);
                await pause();
                const seen = await page.evaluate(() => window.seenTexts);
                // the new board whole, at once: nothing of the old game, nothing half drawn
                const stray = seen.filter((text) => text !== texts.board);
                assert.ok(stray.length === 0 && (await onScreen(page)).text === texts.board,
                    `time ${time + 1}, after "Play again": ${JSON.stringify(stray[0])}`);
            }
        },
    },

    // The game's WebAssembly is ready late; what was typed meanwhile, "Play
    // again" and Ctrl-C included, reaches the game in order once it reads.
    keys_typed_while_the_module_loads_reach_the_game: {
        site: { slowCompile: true },
        async run(page, url) {
            const seed = await seedDrawing(page, 3);  // once the module is there: its games type nothing ahead
            for (const [visit, { keys, verdict }] of [
                { keys: ["3", "Enter"], verdict: texts.win },
                { keys: ["4", "Control+c", "3", "Enter"], verdict: null },
            ].entries()) {
                await page.goto(`${url}visit-${visit}/`);  // where no cached file answers
                await newGameOn(page, seed);  // "Play again" works before the module is there
                const before = await onScreen(page);
                assert.equal(before.text, texts.board, "the board is not on the page before the module");
                await page.press(...keys);
                const early = await onScreen(page);
                if (verdict) {
                    assert.equal(early.state, "loading", "the game started before the keys were typed; the test proves nothing");
                    // echoed at once, as a console echoes what it has not read yet
                    assert.equal(early.text, texts.board + "3\n", "the line typed ahead is not echoed at once");
                    const shown = await waitFor(page, "the verdict", verdictShown);
                    assert.ok(shown.text === typed(verdict, "3"), `the typed-ahead game is not a typed game:\n${shown.text}`);
                } else {
                    await waitFor(page, "the interrupt", (s) => s.state === "interrupted");
                    await pause();
                    const { text } = await onScreen(page);
                    assert.ok(text === texts.board + "4^C", `Ctrl-C typed ahead did not end the game at the prompt:\n${text}`);
                }
            }
        },
    },

    // A line typed before the page's scripts have run stays in the field,
    // in sight, and reaches the game once they do.
    keys_typed_before_the_scripts_run_reach_the_game: {
        site: { slow: "kestrane.js" },
        async run(page, url) {
            if (!page.startLoading) {
                console.log("# left out: this driver types nothing before a page's load");
                return;
            }
            const seed = await seedDrawing(page, 3);
            await page.startLoading(`${url}visit-0/`);
            await page.evaluate((seed) => { window.kestrane.seed = seed; }, seed);
            await page.press("3", "Enter");
            const early = await page.evaluate(() => {
                const field = document.getElementById("line");
                return { ran: "createKestrane" in window, text: document.getElementById("transcript").textContent,
                    value: field.value, rows: field.clientHeight / parseFloat(getComputedStyle(field).lineHeight) };
            });
            assert.ok(!early.ran, "the scripts had run before the keys were typed; the test proves nothing");
            assert.ok(early.text === texts.board && early.value === "3\n" && early.rows >= 2,
                `the line typed is not in sight in the field: ${JSON.stringify(early)}`);
            const shown = await waitFor(page, "the verdict", verdictShown);
            assert.ok(shown.text === typed(texts.win, "3"), `the typed-ahead game is not a typed game:\n${shown.text}`);
        },
    },

    // A screen reader finds the game's text once, the verdict in a polite
    // live region, and a field with a name; where the driver gives the
    // browser's accessibility tree, it is read there too.
    screen_reader_reads_the_game_once_and_hears_the_verdict: {
        async run(page) {
            await playTyped(page, ["3"]);
            const readable = await readableTexts(page);
            // what is read, line by line: a blank line is not read
            const lines = (text) => text.split("\n").filter((line) => line.trim()).join("\n");
            const read = (live) => lines(readable.filter((t) => t.live === live).map((t) => t.text).join(""));
            const entered = texts.board.length + "3\n".length;
            assert.ok(read(false).includes(lines(typed(texts.win, "3").slice(0, entered)))
                && read(true) === lines(typed(texts.win, "3").slice(entered)),
            `read: ${JSON.stringify(read(false))}, live: ${JSON.stringify(read(true))}`);
            const live = await page.evaluate(() => document.querySelector("[role=status]").getAttribute("aria-live"));
            assert.ok(live === "polite", `the live region is ${live}`);
            if (page.accessibility) {
                await newGameOn(page, 0);
                await waitForPrompt(page);
                const tree = await page.accessibility();
                const nodes = [];
                (function walk(node) {
                    nodes.push(node);
                    for (const child of node.children || []) walk(child);
                })(tree);
                assert.ok(nodes.some((node) => node.role === "textbox" && /Your guess/.test(node.name) && node.focused),
                    `no focused field named for the guess: ${JSON.stringify(nodes.filter((n) => n.role === "textbox"))}`);
                const statics = nodes.filter((node) => node.role === "StaticText").map((node) => node.name).join("");
                assert.ok(statics.split(texts.prompt).length === 2, `the tree reads the prompt other than once:\n${statics}`);
            }
        },
    },

    keyboard_alone_leaves_the_field_and_plays_again: {
        async run(page) {
            await waitForPrompt(page);
            const { focused } = await onScreen(page);
            assert.ok(focused === "line", `${focused} has the focus at the start`);
            const outline = await page.evaluate(() => getComputedStyle(document.getElementById("console")).outlineStyle);
            assert.ok(outline !== "none", `the focused field shows no ring (${outline})`);
            // What of each key reached the page, and where the focus went,
            // the window's own included: a wait that times out says it.
            await page.evaluate(() => {
                window.keysSeen = [];
                const note = (event) => window.keysSeen.push(event.type === "keydown"
                    // the key's own name: WebKit names Shift+Tab's "Unidentified"
                    ? `${event.shiftKey ? "Shift+" : ""}${event.code}`
                    : `${event.type} ${event.target === window ? "window" : event.target.id || event.target.nodeName}`);
                addEventListener("keydown", (event) => /^(Shift|Control|Alt|Meta)$/.test(event.key) || note(event),
                    true);  // before the page's own handlers
                addEventListener("focusin", note);
                for (const type of ["focus", "blur"]) {
                    addEventListener(type, (event) => event.target === window && note(event));
                }
            });
            // Presses a key that moves the focus, and waits for it to reach
            // `id`. Under load WebKit has twice left the focus where it was:
            // where the page never saw the key, its driver lost it, and it is
            // pressed once more, as a player would; a key seen and not obeyed
            // fails.
            const tabTo = async (key, id, after) => {
                const what = `${after} to focus ${id}`;
                for (let tries = 1; ; ++tries) {
                    const before = await page.evaluate(() => window.keysSeen.length);
                    await page.press(key);
                    const error = await waitFor(page, what, (s) => s.focused === id).then(() => null, (e) => e);
                    if (!error) {
                        return;
                    }
                    // a record that cannot be read is no sign of a lost key
                    const seen = await page.evaluate(() => window.keysSeen).catch(() => null);
                    const since = seen && seen.slice(before);
                    assert.ok(since && tries === 1 && !since.includes(key),
                        `${error.message}\nkeys and focus the page saw: ${seen ? seen.join(", ") : "(unread)"}`);
                    const saw = since.join(", ") || "nothing";
                    console.log(`# ${page.engine}'s ${key} never reached the page (it saw ${saw} after it); pressed again`);
                }
            };
            await tabTo("Tab", "again", "Tab from the line");
            await tabTo("Shift+Tab", "line", "Shift-Tab");
            for (const key of ["Enter", " "]) {
                await page.press("3", "Enter");
                await waitFor(page, "the verdict", verdictShown);
                await tabTo("Tab", "again", `Tab after the verdict (then ${JSON.stringify(key)})`);
                await page.press(key);
                await waitForPrompt(page);
            }
        },
    },

    // Each file that does not arrive, and a page that stops short, is named,
    // where a screen reader hears it, with a way to try again, which then
    // plays once the file is there.
    a_file_that_does_not_arrive_is_named_with_a_retry: {
        site: {},
        async run(page, url, server) {
            const visits = [...SERVED_FILES.map((missing) => [{ missing }, missing]), [{ cut: true }, "the whole page"]];
            for (const [visit, [site, missing]] of visits.entries()) {
                server.site = site;
                await page.goto(`${url}visit-${visit}/`);
                const shown = await waitFor(page, `word that ${missing} did not arrive`, (s) => s.fault);
                assert.ok(shown.fault.includes(`${missing} did not arrive`) && noVerdict(shown.text),
                    `without ${missing} the page says "${shown.fault}"`);
                const role = await page.evaluate(() => document.getElementById("fault").getAttribute("role"));
                assert.ok(role === "alert", `the fault is in a ${role}`);
                assert.ok(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
            }
            server.site = {};
            await page.click("#retry");
            await waitForPrompt(page);
        },
    },

    a_file_missing_from_the_disk_is_named: {
        from: "file",
        site: { missing: "kestrane.js" },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(shown.fault.includes("kestrane.js did not arrive"), `the page says "${shown.fault}"`);
        },
    },

    browser_without_webassembly_is_told_so: {
        site: { noWebAssembly: true },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(/cannot run WebAssembly/.test(shown.fault), `the page says "${shown.fault}"`);
            checkNoErrors(shown);
        },
    },

    // After one visit over HTTP the page plays a whole game with no network.
    offline_after_one_visit_plays_a_whole_game: {
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            server.site = { offline: true };
            await page.goto(url);
            await playTyped(page, ["3"]);
        },
    },

    // Served as static hosts serve, with ETags, a first visit fetches each
    // file once: the page asks for each once, and the worker's copies are
    // revalidated, not sent again.
    first_visit_fetches_each_file_once: {
        site: { etags: true },
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            const asked = server.sent.slice(0, server.sent.findIndex(({ name }) => name === "sw.js")).map(({ name }) => name);
            assert.ok(asked.length === new Set(asked).size, `the page asked for a file more than once: ${asked.join(", ")}`);
            const bodies = {};
            for (const { name, status } of server.sent) {
                if (status === 200) bodies[name] = (bodies[name] || 0) + 1;
            }
            if (page.engine === "webkit") {
                // its worker fetches past the page's HTTP cache, with nothing to revalidate
                console.log(`# WebKit's worker fetched its copies anew: ${JSON.stringify(bodies)}`);
                return;
            }
            const twice = Object.entries(bodies).filter(([, count]) => count > 1);
            assert.ok(twice.length === 0, `sent more than once: ${JSON.stringify(twice)}; all: ${JSON.stringify(server.sent)}`);
            assert.ok(bodies["index.html"] === 1 && bodies["sw.js"] === 1, `sent: ${JSON.stringify(server.sent)}`);
        },
    },

    // A new release reaches a player who is online by the second load after
    // it is served, and never in the middle of a game; then none of the old
    // release's files is left, not even those in the browser's HTTP cache.
    new_release_reaches_the_player_by_the_second_load: {
        site: { etags: true },
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            const next = nextRelease(server.dir);
            try {
                server.site = { dir: next, etags: true };
                await page.goto(url);  // the first load: the old release, while the new one comes
                await waitForPrompt(page);
                await until(page, "the next release's files cached and the old ones gone",
                    async () => (await caches.keys()).join() === "kestrane-next");
                await page.press("3", "Enter");
                await waitFor(page, "the verdict of the game begun before the update", verdictShown);
                await page.goto(url);  // the second load
                const title = await page.evaluate(() => document.title);
                assert.ok(title === "Kestrane, the next release", `the second load shows "${title}"`);
                await waitForPrompt(page);
                const cached = await cachedFiles(page);
                const wanted = {};
                for (const name of Object.keys(cached["kestrane-next"] || {})) {
                    wanted[name] = sha256(asServed(next, name, server.site));
                }
                const sorted = (files) => Object.entries(files || {}).sort();
                assert.ok(Object.keys(wanted).length >= 3, `the next release has ${Object.keys(wanted)}`);
                assert.deepEqual({ names: Object.keys(cached), files: sorted(cached["kestrane-next"]) },
                    { names: ["kestrane-next"], files: sorted(wanted) }, "the caches, not the next release's files alone");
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
            assert.ok(/did not arrive/.test(shown.fault) && /needs the network once/.test(shown.fault),
                `the page says "${shown.fault}"`);
            assert.ok(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
        },
    },

    // A browser finds what it needs to install the page: its manifest, each
    // icon at the size the manifest says, and iOS's icon and name.
    page_installs_with_its_name_and_icons: {
        incognito: false,  // where Chromium installs nothing
        async run(page, url) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            if (page.installabilityErrors) {
                const errors = await page.installabilityErrors();
                assert.ok(errors.length === 0, `Chromium finds it not installable: ${JSON.stringify(errors)}`);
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
            assert.ok(manifest.name && manifest.short_name && manifest.description && manifest.display === "standalone"
                && manifest.background_color && manifest.theme_color, `the manifest: ${JSON.stringify(manifest)}`);
            assert.ok(found.scope === url && found.start.startsWith(found.scope), `starts at ${found.start}, in ${found.scope}`);
            for (const icon of manifest.icons) {
                assert.ok(icon.loaded === icon.sizes, `${icon.src} is ${icon.loaded}, not ${icon.sizes}`);
            }
            const sizes = (purpose) => manifest.icons.filter((icon) => icon.purpose === purpose).map((icon) => icon.sizes);
            assert.deepEqual([...sizes("any"), ...sizes("maskable")].sort(), ["192x192", "512x512"],
                `the icons: ${JSON.stringify(manifest.icons)}`);
            assert.equal(sizes("maskable").length, 1, `the icons: ${JSON.stringify(manifest.icons)}`);
            assert.ok(found.apple === "180x180" && found.appleTitle === "Kestrane",
                `iOS gets an icon of ${found.apple}, named ${found.appleTitle}`);
        },
    },

    // a charset whose decoding does not keep one character a byte
    page_sent_in_a_charset_it_cannot_undo_names_it: {
        site: { charset: "Shift_JIS" },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(shown.fault.includes("as Shift_JIS") && shown.fault.includes("as UTF-8"),
                `the page says "${shown.fault}"`);
        },
    },

    // A server's own policy that blocks the page's inline scripts, or only
    // its WebAssembly, is named, and nothing is offered that cannot play.
    server_policy_that_blocks_the_page_s_code_says_so: {
        async run(page, url, server) {
            const policies = ["default-src 'self'", "default-src 'self'; script-src 'self' 'unsafe-inline'"];
            for (const [visit, policy] of policies.entries()) {
                server.site = { policy };
                await page.goto(`${url}visit-${visit}/`);
                const shown = await waitFor(page, `word of the policy ${policy}`, (s) => s.fault);
                assert.ok(shown.fault.includes("the server's Content-Security-Policy blocks the page's own code")
                    && shown.field === null && noVerdict(shown.text), `under ${policy} the page says "${shown.fault}"`);
            }
        },
    },

    // a page of one release and a game of another, say
    page_whose_board_is_not_the_game_s_says_so: {
        site: { boardChanged: true },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.match(shown.fault, /the board on this page is not the one the game drew/);
            assert.equal(shown.text, changedBoard(texts.board), "not the page's own board alone");
            assert.ok(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
        },
    },
    game_that_stops_on_an_error_says_it_cannot_go_on: {
        async run(page) {
            await waitForPrompt(page);
            // from a script of the page's: a driver's own is muted in Chromium
            await page.evaluate(() => window.breakEncoder());
            await page.press("3", "Enter");
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(/could not go on/.test(shown.fault) && noVerdict(shown.text),
                `the page says "${shown.fault}"`);
        },
    },

    page_without_javascript_says_what_it_needs: {
        javascript: false,
        async run(page) {
            const text = await page.evaluate(() => document.body.innerText);
            assert.ok(/Turn JavaScript on/.test(text), `the page reads:\n${text}`);
            assert.ok(text.includes(texts.board), `the board is not shown:\n${text}`);
            const shown = await page.evaluate(() => ["line", "enter", "again"].map((id) =>
                getComputedStyle(document.getElementById(id)).display));
            assert.deepEqual(shown, ["none", "none", "none"], "the field, Enter and Play again, with no game to play");
        },
    },
};

// A typed game shows a console's text however the site is served and
// opened: each entry says only how.
const PLAYED = {
    typed_game_shows_the_console_screen: {},
    page_opened_from_a_file_plays: { from: "file" },
    // a private window, or storage full: it plays online as before
    page_whose_browser_refuses_to_keep_it_plays: { site: { refuseWorker: true } },
    // a shared host's default charset, against the page's own
    page_sent_as_latin_1_plays: { site: { charset: "ISO-8859-1" } },
    // with no violation of it, which the test's script records
    page_under_its_own_policy_as_a_header_plays: { site: { policy: "own" } },
};
for (const [name, how] of Object.entries(PLAYED)) {
    cases[name] = {
        ...how,
        async run(page) {
            await playTyped(page, ["3"]);
            // what the browser says besides, where its driver tells (a manifest refused, say)
            const said = page.consoleErrors ? page.consoleErrors() : [];
            assert.ok(said.length === 0, `the console shows errors: ${said.join("; ")}`);
        },
    };
}

// Plays one case in a fresh session, on a server of its own.
async function playCase(engine, name, siteDir) {
    const { site = {}, from, javascript = true, incognito = true, run } = cases[name];
    const server = await serve(siteDir, structuredClone(site));
    const copy = from === "file" ? copyOfSite(siteDir, site) : null;
    const url = copy ? "file://" + path.join(copy, "index.html") : `http://127.0.0.1:${server.address().port}/`;
    let page = null;
    try {
        page = await (await browserFor(engine, javascript)).session({ incognito });
        await page.goto(url);
        await run(page, url, server);
    } finally {
        if (page) await page.close().catch(() => {});
        server.close();
        if (copy) fs.rmSync(copy, { recursive: true });
    }
}

runCases("page_test.js", ENGINES, Object.keys(cases), ["SITE_DIR", "TRANSCRIPT_DIR"], (engine, name, siteDir, transcriptDir) => {
    readTranscripts(transcriptDir);
    return playCase(engine, name, path.resolve(siteDir));
});
