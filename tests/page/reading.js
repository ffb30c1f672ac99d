// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// What a reader and a screen reader find: the board and the prompt as
// they wait, the whole game copied, the game read once, and the keyboard
// alone.
// Each entry is a case of tests/page_test.js, which says what an entry holds.
"use strict";

const assert = require("node:assert/strict");
const { texts, typed, onScreen, waitFor, verdictShown, waitForPrompt, newGameOn, playTyped, pause, clipboardText, readableTexts } = require("../page_player.js");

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

module.exports = {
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
};
