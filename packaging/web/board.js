// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Makes the site's index.html: the page with the game's board in it, so that
// the board and the prompt show in the first paint, before any file arrives.
// What the game writes before it reads is the same for every seed; this runs
// the built game (kestrane.js and its WebAssembly) under Node up to its read,
// with several seeds, and fails unless each drew the same text. The page
// checks the game's own board against it when the game starts.
//
// Usage: node board.js KESTRANE.js KESTRANE.wasm INDEX.html OUT.html
"use strict";

const fs = require("fs");
const vm = require("vm");

const EMPTY = '<span id="board"></span>';
// the first and last of the clock's 32-bit seeds, and a few between
const SEEDS = [0, 1, 2, 3, 4, 5, 6, 7, 1234567, 4294967295];

// What the game writes up to its read, when handed `seed`.
function drawn(code, wasm, seed) {
    // a page's few globals: the loader reads no more before it runs
    const context = vm.createContext({ WebAssembly, TextDecoder, TextEncoder, console, setTimeout,
        clearTimeout, performance, location: { href: "file:///" } });
    vm.runInContext(`${code}\nglobalThis.createKestrane = createKestrane;`, context);
    return new Promise((resolve, reject) => {
        const bytes = [];
        context.createKestrane({
            seed,
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance), reject);
                return {};
            },
            show: (chunk) => bytes.push(...chunk),
            nextLine() {
                resolve(new TextDecoder("utf-8", { fatal: true }).decode(Uint8Array.from(bytes)));
                return new Promise(() => {});  // the read is never answered
            },
            onGameOver: () => reject(new Error("the game ended before it read")),
            onAbort: (what) => reject(new Error(`the game stopped: ${what}`)),
        }).catch(reject);
    });
}

const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

async function main([loader, module, page, out]) {
    const code = fs.readFileSync(loader, "utf8");
    const wasm = await WebAssembly.compile(fs.readFileSync(module));
    const boards = new Map();
    for (const seed of SEEDS) {
        boards.set(seed, await drawn(code, wasm, seed));
    }
    const board = boards.get(SEEDS[0]);
    for (const [seed, text] of boards) {
        if (text !== board) {
            throw new Error(`seed ${seed} draws another board than seed ${SEEDS[0]}:\n${text}\n---\n${board}`);
        }
    }
    if (!board) throw new Error("the game wrote nothing before it read");
    const html = fs.readFileSync(page, "utf8");
    if (html.split(EMPTY).length !== 2) throw new Error(`${page} has no one ${EMPTY}`);
    fs.writeFileSync(out, html.replace(EMPTY, () => `<span id="board">${escaped(board)}</span>`));
}

main(process.argv.slice(2)).catch((error) => {
    console.error(`board.js: ${error.message}`);
    process.exit(1);
});
