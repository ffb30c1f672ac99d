// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// What is typed before the game is ready: "Play again" at once, and keys
// typed while the module loads or before the scripts run.
// Each entry is a case of tests/page_test.js, which says what an entry holds.
"use strict";

const assert = require("node:assert/strict");
const { texts, typed, onScreen, waitFor, verdictShown, waitForPrompt, newGameOn, seedDrawing, pause } = require("../page_player.js");

module.exports = {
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
};
