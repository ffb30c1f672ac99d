// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Writes the page's Content-Security-Policy into its empty meta element:
// its own files and the game's WebAssembly, and of inline code only the
// scripts and styles that the page holds, each by its SHA-256, so that
// nothing injected into the page would run. Run on the minified page, as
// a hash is of the exact text.
//
// Usage: node policy.js IN.html OUT.html
"use strict";

const { createHash } = require("crypto");
const fs = require("fs");

// empty, as the minifier leaves it
const META = /<meta http-equiv="content-security-policy" content(?:="")?>/gi;
const hashes = (html, tag) => [...html.matchAll(new RegExp(`<${tag}>([^]*?)</${tag}>`, "g"))]
    .map(([, text]) => `'sha256-${createHash("sha256").update(text).digest("base64")}'`);

function policy(html) {
    const scripts = hashes(html, "script");
    const styles = hashes(html, "style");
    if (!scripts.length || !styles.length) {
        throw new Error("the page holds no inline script or no inline style");
    }
    return ["default-src 'self'", `script-src 'self' 'wasm-unsafe-eval' ${scripts.join(" ")}`,
        `style-src ${styles.join(" ")}`, "img-src 'self' data:", "object-src 'none'", "base-uri 'none'",
        "form-action 'none'"].join("; ");
}

function main() {
    const [input, out] = process.argv.slice(2);
    if (!out) {
        throw new Error("usage: node policy.js IN.html OUT.html");
    }
    const html = fs.readFileSync(input, "utf8");
    if ((html.match(META) || []).length !== 1) {
        throw new Error(`${input} does not hold one empty Content-Security-Policy meta element`);
    }
    fs.writeFileSync(out, html.replace(META, () => `<meta http-equiv="Content-Security-Policy" content="${policy(html)}">`));
}

try {
    main();
} catch (error) {
    console.error(`policy.js: ${error.message}`);
    process.exit(1);
}
