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
//
// The cases are in tests/page/, a file a group of what they check (reading,
// editing, loading, offline, faults). An entry holds run(page, url, server)
// and how the site is served (site: page_server.js's options), opened
// (from: "file"), with JavaScript or not (javascript) and in a fresh context
// or Chromium's own (incognito); a game that differs only in those is a row
// of PLAYED here.
"use strict";

const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { ENGINES, browserFor, runCases } = require("./browsers.js");
const { copyOfSite, serve } = require("./page_server.js");
const { readTranscripts, playTyped } = require("./page_player.js");

// The cases, each with how the site is served (`site`) and opened (`from`),
// a file a group of what they check.
const cases = {
    ...require("./page/reading.js"),
    ...require("./page/editing.js"),
    ...require("./page/loading.js"),
    ...require("./page/offline.js"),
    ...require("./page/faults.js"),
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
