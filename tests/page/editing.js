// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// What the field does with what is typed and pasted: the browser's line
// editing, a line that wraps, a megabyte's paste, an input method's text,
// Ctrl-C, and a phone's field.
// Each entry is a case of tests/page_test.js, which says what an entry holds.
"use strict";

const assert = require("node:assert/strict");
const { texts, typed, onScreen, waitFor, verdictShown, noVerdict, waitForPrompt, checkNoErrors, newGameDrawing, playTyped, pause, clipboardText, readableTexts } = require("../page_player.js");

const LINE_MAX = 4095;  // as a Linux terminal keeps of one line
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

module.exports = {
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
};
