// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Writes the game's WebAssembly into the page's empty module block, so that
// it arrives with index.html: no round trip after the page on a slow link,
// and the same for a page served or opened from a file. Each byte becomes
// the character of that code, which the page reads back modulo 256; those
// that the HTML parser would not keep or takes for an error become the
// character 256 higher: NUL, which it replaces, CR, which it makes a line
// feed, every other control but tab, line feed and form feed, and "<",
// which could end the block. Compressed with the page, this costs about 7 %
// more than the bare module. The same inputs give the same bytes.
//
// Usage: node embed.js MODULE.wasm IN.html OUT.html
"use strict";

const fs = require("fs");

const BLOCK = '<script id="module" type="application/wasm"></script>';
const kept = (byte) => byte === 0x09 || byte === 0x0a || byte === 0x0c
    || (byte >= 0x20 && byte < 0x7f && byte !== 0x3c) || byte >= 0xa0;

function embedded(bytes) {
    const codes = Array.from(bytes, (byte) => (kept(byte) ? byte : byte + 256));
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
