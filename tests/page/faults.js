// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// What the page says when it cannot play: a file that does not arrive or
// is missing, no WebAssembly, a charset or a server's policy against it, a
// board that is not the game's, a game that stops, and no JavaScript.
// Each entry is a case of tests/page_test.js, which says what an entry holds.
"use strict";

const assert = require("node:assert/strict");
const { changedBoard } = require("../page_server.js");
const { texts, waitFor, noVerdict, waitForPrompt, checkNoErrors } = require("../page_player.js");

// what the page loads besides itself, each of which may fail to arrive
const SERVED_FILES = ["page.js", "kestrane.js"];

module.exports = {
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
