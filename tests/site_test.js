// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The site as the build made it: each gzip and Brotli copy beside a file
// holds that file, as a server that sends the copy in its place must find,
// and the page, WebAssembly and all, holds only what the HTML parser keeps.
//
// Usage: node site_test.js SITE_DIR
"use strict";

const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { test } = require("node:test");
const zlib = require("zlib");

const site = process.argv[2];
const UNPACK = { ".gz": zlib.gunzipSync, ".br": zlib.brotliDecompressSync };

test("each_compressed_copy_holds_the_file_beside_it", () => {
    const names = fs.readdirSync(site);
    const copies = names.filter((name) => UNPACK[path.extname(name)]);
    assert.ok(copies.length > 0, `${site} holds no compressed copies`);
    for (const copy of copies) {
        const original = copy.slice(0, -path.extname(copy).length);
        assert.ok(names.includes(original), `${copy} has no ${original} beside it`);
        const unpacked = UNPACK[path.extname(copy)](fs.readFileSync(path.join(site, copy)));
        assert.ok(unpacked.equals(fs.readFileSync(path.join(site, original))), `${copy} does not hold ${original}`);
    }
    for (const name of names) {
        if (!UNPACK[path.extname(name)] && !name.endsWith(".png")) {
            assert.ok(names.includes(`${name}.gz`) && names.includes(`${name}.br`), `${name} has no compressed copies`);
        }
    }
});

// What the HTML parser takes for an error, or would not keep as it is: a
// control other than tab, line feed and form feed (CR included).
const notKept = (code) => (code < 0x20 && ![0x09, 0x0a, 0x0c].includes(code)) || (code >= 0x7f && code < 0xa0);

test("page_holds_no_character_that_the_html_parser_takes_for_an_error", () => {
    const html = fs.readFileSync(path.join(site, "index.html"), "utf8");
    const found = [...html].find((character) => notKept(character.codePointAt(0)));
    assert.ok(found === undefined, `index.html holds U+${found?.codePointAt(0).toString(16).padStart(4, "0")}`);
    assert.ok(!html.includes("\ufffd"), "index.html holds bytes that are not UTF-8");
});
