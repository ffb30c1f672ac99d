// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The page's test server: the built site from 127.0.0.1 as a case asks for
// it (serve), or a copy of it to open from the disk (copyOfSite), each with
// the test's own script first in index.html, which records what the page
// throws and each violation of its policy.
"use strict";

const { createHash } = require("crypto");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { texts } = require("./page_player.js");

const SLOW = 3000;  // ms that a slow file, or the module's compiling, is held back

// The test's script, first in the page's head: a file of the site's own,
// which any policy that lets the page run lets run.
const PRELUDE = "test-prelude.js";
function prelude({ noWebAssembly = false, refuseWorker = false, slowCompile = false } = {}) {
    return `window.pageErrors = [];
        addEventListener("error", (event) => pageErrors.push(String(event.message)));
        addEventListener("unhandledrejection", (event) => pageErrors.push(String(event.reason)));
        addEventListener("securitypolicyviolation",
            (event) => pageErrors.push(\`the policy refused \${event.blockedURI} by \${event.violatedDirective}\`));
        // makes the glue throw when it turns a typed line into bytes
        window.breakEncoder = () => { TextEncoder.prototype.encode = () => { throw new Error("broken"); }; };
        ${noWebAssembly ? "delete window.WebAssembly;" : ""}
        ${slowCompile ? `const compile = WebAssembly.compile;
            WebAssembly.compile = (...args) => new Promise((resolve) => setTimeout(resolve, ${SLOW}))
                .then(() => compile(...args));` : ""}
        ${refuseWorker ? `if (navigator.serviceWorker) navigator.serviceWorker.register =
            () => Promise.reject(new DOMException("storage is full", "SecurityError"));` : ""}
    `;
}
// one letter of the board changed, as a page of another release might draw it
const changedBoard = (text) => {
    const line = texts.board.split("\n")[1];
    return text.replace(line, line.slice(0, -1) + String.fromCharCode(line.charCodeAt(line.length - 1) + 1));
};
const withPrelude = (html, site) => (site.boardChanged ? changedBoard(html) : html)
    .replace("<head>", `<head><script src="${PRELUDE}"></script>`);

// The page's own policy, as the build wrote it into index.html.
const ownPolicy = (dir) => /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/
    .exec(fs.readFileSync(path.join(dir, "index.html"), "latin1"))[1];

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
// A file of the site as the test serves it: index.html with the test's
// script, and so the worker with that page's hash.
function asServed(dir, name, site) {
    const data = fs.readFileSync(path.join(dir, name));
    if (name === "index.html") {
        return Buffer.from(withPrelude(data.toString("latin1"), site), "latin1");
    }
    if (name === "sw.js") {
        return Buffer.from(data.toString().replace(/"\.\/": "[0-9a-f]{64}"/,
            () => `"./": "${sha256(asServed(dir, "index.html", site))}"`));
    }
    return data;
}

// Serves the site as a case asks: `missing` answers 404, `slow` comes SLOW
// late, `cut` ends index.html halfway through its WebAssembly, `offline`
// answers nothing as if the network were gone, `pageOnly` answers only
// index.html as if the link dropped just after it, `dir` serves another
// site, `etags` lets the browser keep each file and revalidate it,
// `charset` names one for the page against its own, and `policy` is sent
// as the Content-Security-Policy. What it sent is in server.sent: each
// file's name and status.
function serve(dir, site) {
    const server = http.createServer((request, response) => {
        // under /visit-N/, the same site at an address of its own, which no
        // cache of an earlier visit answers
        const wanted = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/visit-\d+\//, "/");
        const file = path.join(server.site.dir || dir, path.normalize(wanted.endsWith("/") ? wanted + "index.html" : wanted));
        const name = path.basename(file);
        // (the test's own script comes whatever the case)
        if (name !== PRELUDE && (server.site.offline || (server.site.pageOnly && name !== "index.html"))) {
            request.socket.destroy();
            return;
        }
        const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png",
            ".webmanifest": "application/manifest+json" };
        let body = null;
        try {
            body = name === PRELUDE ? Buffer.from(prelude(server.site)) : asServed(path.dirname(file), name, server.site);
        } catch {
            // not a file of the site
        }
        if (!body || name === server.site.missing) {
            response.writeHead(404, { "Cache-Control": "no-store" }).end();
            return;
        }
        if (name === "index.html" && server.site.cut) {
            const module = body.indexOf('<script id="module"');
            body = body.subarray(0, module + (body.length - module) / 2);
        }
        const headers = { "Content-Type": types[path.extname(file)] || "text/plain", "Cache-Control": "no-store" };
        if (name === "index.html" && server.site.charset) {
            headers["Content-Type"] += `; charset=${server.site.charset}`;
        }
        if (server.site.policy) {
            headers["Content-Security-Policy"] = server.site.policy === "own" ? ownPolicy(dir) : server.site.policy;
        }
        if (server.site.etags) {  // as a static host serves: cached, and revalidated
            headers["Cache-Control"] = "no-cache";
            headers.ETag = `"${sha256(body).slice(0, 16)}"`;
            if (request.headers["if-none-match"] === headers.ETag) {
                server.sent.push({ name, status: 304 });
                response.writeHead(304, headers).end();
                return;
            }
        }
        setTimeout(() => {
            server.sent.push({ name, status: 200 });
            response.writeHead(200, headers);
            response.end(body);
        }, name === server.site.slow ? SLOW : 0);
    });
    server.site = site;  // a case may change it between visits
    server.dir = dir;
    server.sent = [];
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// A copy of the site to open from the disk, with the test's script in it.
function copyOfSite(dir, site) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-site-"));
    for (const name of fs.readdirSync(dir)) {
        if (name !== site.missing) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
    }
    fs.writeFileSync(path.join(copy, "index.html"), asServed(dir, "index.html", site));
    fs.writeFileSync(path.join(copy, PRELUDE), prelude(site));
    return copy;
}

module.exports = { SLOW, PRELUDE, asServed, changedBoard, copyOfSite, ownPolicy, serve, sha256 };
