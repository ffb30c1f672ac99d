// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The build's drawing of the board into index.html (packaging/web/board.js), on small
// stand-ins for the game's loader: one that draws the same board whatever
// the seed, one whose board follows the seed, and one that ends before it
// reads. The real game's board is checked in the page's own tests.
//
// Usage: node board_test.js
"use strict";

const assert = require("node:assert/strict");
const { spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test } = require("node:test");

const BOARD = path.join(__dirname, "..", "packaging", "web", "board.js");
const EMPTY_MODULE = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);  // a WebAssembly module of nothing

// Runs board.js on a loader whose createKestrane is `body`, and a page of `html`.
function draw(body, html = "<pre><span id=\"board\"></span></pre>\n") {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-board-"));
    try {
        fs.writeFileSync(path.join(dir, "kestrane.js"), `var createKestrane = (module) => { ${body} };`);
        fs.writeFileSync(path.join(dir, "kestrane.wasm"), EMPTY_MODULE);
        fs.writeFileSync(path.join(dir, "index.html"), html);
        const ran = spawnSync(process.execPath, [BOARD, ...["kestrane.js", "kestrane.wasm", "index.html", "out.html"]
            .map((name) => path.join(dir, name))], { encoding: "utf8" });
        const out = path.join(dir, "out.html");
        return { status: ran.status, stderr: ran.stderr, html: fs.existsSync(out) ? fs.readFileSync(out, "utf8") : null };
    } finally {
        fs.rmSync(dir, { recursive: true });
    }
}

const writes = (text) => `module.show(new TextEncoder().encode(${text})); module.nextLine(); return Promise.resolve();`;

test("board_drawn_the_same_for_every_seed_goes_into_the_page_escaped", () => {
    const drawn = draw(writes(JSON.stringify("(1) <Earth> & Fire\nEnter :")));
    assert.equal(drawn.status, 0, drawn.stderr);
    assert.equal(drawn.html, "<pre><span id=\"board\">(1) &lt;Earth&gt; &amp; Fire\nEnter :</span></pre>\n");
});

test("board_that_follows_the_seed_stops_the_build", () => {
    const drawn = draw(writes("`board of seed ${module.seed}`"));
    assert.notEqual(drawn.status, 0);
    assert.match(drawn.stderr, /draws another board/);
    assert.equal(drawn.html, null);
});

test("game_that_ends_before_it_reads_stops_the_build", () => {
    const drawn = draw("module.show(new TextEncoder().encode('x')); module.onGameOver(0); return Promise.resolve();");
    assert.notEqual(drawn.status, 0);
    assert.match(drawn.stderr, /ended before it read/);
});

test("page_without_its_one_empty_board_stops_the_build", () => {
    const drawn = draw(writes("'x'"), "<pre></pre>\n");
    assert.notEqual(drawn.status, 0);
    assert.match(drawn.stderr, /has no one/);
});
