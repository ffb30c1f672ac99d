// Makes the site's kestrane.js: Emscripten's loader with the game's
// WebAssembly inside it, gzipped and in base64, so that the page needs no
// second request and plays from file:// too. It is unpacked with the
// browser's DecompressionStream and compiled as soon as the script runs,
// while the rest of the page still loads. The same inputs give the same bytes.
//
// Usage: node embed.js LOADER.js MODULE.wasm OUT.js
"use strict";

const fs = require("fs");
const zlib = require("zlib");

const [loader, wasm, out] = process.argv.slice(2);
const packed = zlib.gzipSync(fs.readFileSync(wasm), { level: 9 }).toString("base64");
const unpack = `var kestraneWasm = (async () => {
    const text = atob("${packed}");
    const packed = new Uint8Array(text.length);
    for (let at = 0; at < text.length; ++at) {
        packed[at] = text.charCodeAt(at);
    }
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
    return WebAssembly.compile(await new Response(stream).arrayBuffer());
})();
`;
fs.writeFileSync(out, unpack + fs.readFileSync(loader, "latin1"), "latin1");
