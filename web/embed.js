// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Writes the game's WebAssembly into the page's empty module block, so that
// it arrives with index.html: no round trip after the page on a slow link,
// and the same for a page served or opened from a file. Each byte becomes
// the character of that code, which the page reads back modulo 256; NUL, CR
// and "<" become the character 256 higher, as the HTML parser replaces the
// first, turns the second into a line feed, and could end the block at the
// third. Compressed with the page, this costs a twentieth more than the bare
// module. The same inputs give the same bytes.
//
// Usage: node embed.js MODULE.wasm IN.html OUT.html
"use strict";

const fs = require("fs");

const BLOCK = '<script id="module" type="application/wasm"></script>';
const RAISED = new Set([0x00, 0x0d, 0x3c]);

function embedded(bytes) {
    const codes = Array.from(bytes, (byte) => (RAISED.has(byte) ? byte + 256 : byte));
    let text = "";
    for (let at = 0; at < codes.length; at += 8192) {
        text += String.fromCharCode(...codes.slice(at, at + 8192));
    }
    return text;
}

function main() {
    const [wasm, input, out] = process.argv.slice(2);
    if (!out) {
        throw new Error("usage: node embed.js MODULE.wasm IN.html OUT.html");
    }
    const html = fs.readFileSync(input, "utf8");
    if (html.split(BLOCK).length !== 2) {
        throw new Error(`${input} does not hold one empty ${BLOCK}`);
    }
    const block = BLOCK.replace("><", () => `>${embedded(fs.readFileSync(wasm))}<`);
    fs.writeFileSync(out, html.replace(BLOCK, () => block));
}

try {
    main();
} catch (error) {
    console.error(`embed.js: ${error.message}`);
    process.exit(1);
}
