// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// What a player does on the page and sees there, for the tests that drive
// it: read the screen, wait for the prompt or the verdict, find the seed
// that draws an element, and play a typed game. The game's texts are the
// transcripts' (readTranscripts), as the console's tests read them.
"use strict";

const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");

const TIMEOUT = 20000;

// The game's texts: a won and a lost game as a console shows them, what
// both show before the guess (the board, up to the prompt), and the lines
// of each verdict.
const texts = {};
function readTranscripts(dir) {
    texts.win = fs.readFileSync(path.join(dir, "win.txt"), "latin1");
    texts.loss = fs.readFileSync(path.join(dir, "loss.txt"), "latin1");
    let common = 0;
    while (texts.win[common] === texts.loss[common]) common += 1;
    // the prompt's line ends where the game's blank line after the read begins
    texts.board = texts.win.slice(0, texts.win.lastIndexOf("\n", common - 1));
    texts.prompt = texts.board.slice(texts.board.lastIndexOf("\n") + 1);
    const verdict = (transcript) => transcript.slice(texts.board.length).split("\n").filter((line) => line.trim());
    texts.verdictLines = [...verdict(texts.win), ...verdict(texts.loss)];
    texts.won = verdict(texts.win).pop();
    texts.lost = verdict(texts.loss).pop();
    return texts;
}

// typed at a console: the entry and its Enter echoed behind the prompt
const typed = (transcript, entry) => transcript.replace(texts.prompt + "\n", texts.prompt + entry + "\n\n");

// Starts a new game with "Play again", handing the page `seed`.
async function newGameOn(page, seed) {
    await page.evaluate((seed) => { window.kestrane.seed = seed; }, seed);
    await page.click("#again");
}

// Starts a new game with "Play again", on a seed that draws `element`.
async function newGameDrawing(page, element) {
    await newGameOn(page, await seedDrawing(page, element));
    await waitForPrompt(page);
}

// A seed that draws `element`, found as a player would: on each seed in
// turn, a game that guesses it, until one is won.
const seeds = new Map();
async function seedDrawing(page, element) {
    for (let seed = 0; !seeds.has(element); seed += 1) {
        assert.ok(seed < 100, `no seed up to 100 draws ${element}: is the page's seed its own?`);
        await newGameOn(page, seed);
        await waitForPrompt(page);
        await page.press(String(element), "Enter");
        const shown = await waitFor(page, `the verdict on seed ${seed}`, verdictShown);
        if (shown.text.trimEnd().endsWith(texts.won)) {
            seeds.set(element, seed);
        }
    }
    return seeds.get(element);
}

// What the player sees: the game's text, the line in the field and where the
// focus is; the state of the page, and any fault it reported.
function onScreen(page) {
    return page.evaluate(() => {
        const transcript = document.getElementById("transcript");
        const field = document.getElementById("line");
        const visible = (element) => element && element.getClientRects().length > 0;
        return {
            text: transcript ? transcript.textContent : "",
            field: visible(field) ? field.value : null,
            focused: document.activeElement.id || document.activeElement.tagName,
            windowFocused: document.hasFocus(),
            state: window.kestrane && window.kestrane.state,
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
        assert.ok(Date.now() < deadline, `timed out waiting for ${what}`
            + (seen.error ? `; the page: ${seen.error.message}` : told(seen.value)));
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Waits until the screen is `ready`.
const waitFor = (page, what, ready) => poll(what, () => onScreen(page), ready,
    (shown) => `; state ${shown.state}, focus on ${shown.focused}`
        + `${shown.windowFocused ? "" : " in a page without the focus"}, fault "${shown.fault}",`
        + ` field ${JSON.stringify(shown.field)}; text:\n`
        + shown.text.slice(0, 2000));

// the game has ended and its last line is shown
const verdictShown = (s) => s.state === "over" && [texts.won, texts.lost].some((line) => s.text.trimEnd().endsWith(line));
// nothing of either verdict is shown
const noVerdict = (text) => !texts.verdictLines.some((line) => text.includes(line));

const waitForPrompt = (page) => waitFor(page, "the board and the prompt",
    (shown) => shown.text === texts.board && shown.state === "reading");

function checkNoErrors(shown) {
    assert.ok(shown.errors.length === 0, `the page threw: ${shown.errors.join("; ")}`);
}

// Waits until `fn`, run in the page, gives something true, and returns it.
const until = (page, what, fn) => poll(what, () => page.evaluate(fn), Boolean, () => "");

// Once the first game waits for its guess, the page keeps its files and is
// answered from them: it has one cache, and a worker in charge of it.
const cachedForOffline = (page) => until(page, "the page's files cached for a visit with no network",
    async () => navigator.serviceWorker.controller !== null && (await caches.keys()).length === 1);

// Types `keys` at the prompt of a game that draws 3, and checks that the text
// shown is a console's for `entry`.
async function playTypedGame(page, keys, entry = keys.join("")) {
    await newGameDrawing(page, 3);
    await page.press(...keys, "Enter");
    const shown = await waitFor(page, "the verdict", verdictShown);
    assert.ok(shown.text === typed(texts.win, entry), `not the console's text for ${JSON.stringify(entry).slice(0, 80)}:\n`
        + shown.text.slice(0, 2000));
    return shown;
}

// The same, on a page that the test's own script records, which threw nothing.
async function playTyped(page, keys, entry) {
    const shown = await playTypedGame(page, keys, entry);
    checkNoErrors(shown);
    return shown;
}

const QUIET = 300;  // how long the page must stay still to count as waiting

const pause = () => new Promise((resolve) => setTimeout(resolve, QUIET));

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

module.exports = { QUIET, pause, clipboardText, readableTexts, texts, readTranscripts, typed, onScreen, poll, waitFor, until, verdictShown, noVerdict, waitForPrompt,
    checkNoErrors, newGameOn, newGameDrawing, seedDrawing, cachedForOffline, playTypedGame, playTyped };
