// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Makes the site's kestrane-wasm.js: the game's WebAssembly inside a script,
// gzipped and in base64, for a page opened from a file, which may not fetch
// kestrane.wasm. The script hands the page the module (kestrane.wasm): the
// browser decodes it from a data: URL, unpacks it with DecompressionStream
// and compiles it as it streams, off the page's main thread. The same inputs
// give the same bytes.
//
// Usage: node embed.js MODULE.wasm OUT.js
"use strict";

const fs = require("fs");
const zlib = require("zlib");

const [wasm, out] = process.argv.slice(2);
const packed = zlib.gzipSync(fs.readFileSync(wasm), { level: 9 }).toString("base64");
fs.writeFileSync(out, `kestrane.wasm = fetch("data:;base64,${packed}").then((response) =>
    WebAssembly.compileStreaming(new Response(response.body.pipeThrough(new DecompressionStream("gzip")),
        { headers: { "Content-Type": "application/wasm" } })));
`);
