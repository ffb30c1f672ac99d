// Makes the site's kestrane.js: Emscripten's loader with the game's
// WebAssembly inside it, gzipped and in base64, so that the page needs no
// second request and plays from file:// too. The page unpacks it with the
// browser's DecompressionStream. The same inputs give the same bytes.
//
// Usage: node embed.js LOADER.js MODULE.wasm OUT.js
"use strict";

const fs = require("fs");
const zlib = require("zlib");

const [loader, wasm, out] = process.argv.slice(2);
const packed = zlib.gzipSync(fs.readFileSync(wasm), { level: 9 }).toString("base64");
fs.writeFileSync(out, `var kestraneWasm = "${packed}";\n${fs.readFileSync(loader, "latin1")}`, "latin1");
