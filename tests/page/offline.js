// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The page kept for play with no network: offline after one visit, each
// file fetched once, a new release's update, a first visit cut short, and
// installing.
// Each entry is a case of tests/page_test.js, which says what an entry holds.
"use strict";

const assert = require("node:assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { asServed, sha256 } = require("../page_server.js");
const { waitFor, until, verdictShown, waitForPrompt, cachedForOffline, playTyped } = require("../page_player.js");

// The page's caches: each one's name, with each file it holds and the
// SHA-256 of its bytes.
function cachedFiles(page) {
    return page.evaluate(async () => {
        const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0")).join("");
        const found = {};
        for (const name of await caches.keys()) {
            const cache = await caches.open(name);
            found[name] = {};
            for (const request of await cache.keys()) {
                const bytes = await (await cache.match(request)).arrayBuffer();
                found[name][new URL(request.url).pathname.slice(1) || "index.html"] = hex(await crypto.subtle.digest("SHA-256", bytes));
            }
        }
        return found;
    });
}

// The same site as the next release would serve it: a page of its own, and
// a service worker whose cache is named anew.
function nextRelease(dir) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), "kestrane-next-"));
    for (const name of fs.readdirSync(dir)) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
    const edit = (name, from, to) => {
        const file = path.join(copy, name);
        const text = fs.readFileSync(file, "utf8");
        assert.ok(text.includes(from), `${name} has no ${from}`);
        fs.writeFileSync(file, text.replace(from, to));
    };
    edit("index.html", "<title>Kestrane</title>", "<title>Kestrane, the next release</title>");
    edit("sw.js", /const CACHE = "kestrane-[^"]*/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[0],
        `const CACHE = "kestrane-next`);
    return copy;
}

module.exports = {
    offline_after_one_visit_plays_a_whole_game: {
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            server.site = { offline: true };
            await page.goto(url);
            await playTyped(page, ["3"]);
        },
    },

    // Served as static hosts serve, with ETags, a first visit fetches each
    // file once: the page asks for each once, and the worker's copies are
    // revalidated, not sent again.

    first_visit_fetches_each_file_once: {
        site: { etags: true },
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            const asked = server.sent.slice(0, server.sent.findIndex(({ name }) => name === "sw.js")).map(({ name }) => name);
            assert.ok(asked.length === new Set(asked).size, `the page asked for a file more than once: ${asked.join(", ")}`);
            const bodies = {};
            for (const { name, status } of server.sent) {
                if (status === 200) bodies[name] = (bodies[name] || 0) + 1;
            }
            if (page.engine === "webkit") {
                // its worker fetches past the page's HTTP cache, with nothing to revalidate
                console.log(`# WebKit's worker fetched its copies anew: ${JSON.stringify(bodies)}`);
                return;
            }
            const twice = Object.entries(bodies).filter(([, count]) => count > 1);
            assert.ok(twice.length === 0, `sent more than once: ${JSON.stringify(twice)}; all: ${JSON.stringify(server.sent)}`);
            assert.ok(bodies["index.html"] === 1 && bodies["sw.js"] === 1, `sent: ${JSON.stringify(server.sent)}`);
        },
    },

    // A new release reaches a player who is online by the second load after
    // it is served, and never in the middle of a game; then none of the old
    // release's files is left, not even those in the browser's HTTP cache.

    new_release_reaches_the_player_by_the_second_load: {
        site: { etags: true },
        async run(page, url, server) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            const next = nextRelease(server.dir);
            try {
                server.site = { dir: next, etags: true };
                await page.goto(url);  // the first load: the old release, while the new one comes
                await waitForPrompt(page);
                await until(page, "the next release's files cached and the old ones gone",
                    async () => (await caches.keys()).join() === "kestrane-next");
                await page.press("3", "Enter");
                await waitFor(page, "the verdict of the game begun before the update", verdictShown);
                await page.goto(url);  // the second load
                const title = await page.evaluate(() => document.title);
                assert.ok(title === "Kestrane, the next release", `the second load shows "${title}"`);
                await waitForPrompt(page);
                const cached = await cachedFiles(page);
                const wanted = {};
                for (const name of Object.keys(cached["kestrane-next"] || {})) {
                    wanted[name] = sha256(asServed(next, name, server.site));
                }
                const sorted = (files) => Object.entries(files || {}).sort();
                assert.ok(Object.keys(wanted).length >= 3, `the next release has ${Object.keys(wanted)}`);
                assert.deepEqual({ names: Object.keys(cached), files: sorted(cached["kestrane-next"]) },
                    { names: ["kestrane-next"], files: sorted(wanted) }, "the caches, not the next release's files alone");
            } finally {
                fs.rmSync(next, { recursive: true });
            }
        },
    },

    // The link drops after the page itself: the page says that it needs the
    // network once, and offers to try again.

    first_visit_that_loses_the_link_says_it_needs_the_network_once: {
        site: { pageOnly: true },
        async run(page) {
            const shown = await waitFor(page, "the fault", (s) => s.fault);
            assert.ok(/did not arrive/.test(shown.fault) && /needs the network once/.test(shown.fault),
                `the page says "${shown.fault}"`);
            assert.ok(await page.evaluate(() => !document.getElementById("retry").hidden), "no way to try again");
        },
    },

    // A browser finds what it needs to install the page: its manifest, each
    // icon at the size the manifest says, and iOS's icon and name.

    page_installs_with_its_name_and_icons: {
        incognito: false,  // where Chromium installs nothing
        async run(page, url) {
            await waitForPrompt(page);
            await cachedForOffline(page);
            if (page.installabilityErrors) {
                const errors = await page.installabilityErrors();
                assert.ok(errors.length === 0, `Chromium finds it not installable: ${JSON.stringify(errors)}`);
            }
            const found = await page.evaluate(async () => {
                const link = document.querySelector("link[rel=manifest]");
                const manifest = await (await fetch(link.href)).json();
                const size = (src) => new Promise((resolve) => {
                    const image = new Image();
                    image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
                    image.onerror = () => resolve("not there");
                    image.src = new URL(src, link.href);
                });
                for (const icon of manifest.icons) icon.loaded = await size(icon.src);
                const apple = document.querySelector("link[rel=apple-touch-icon]");
                return { manifest, apple: apple && await size(apple.href),
                    appleTitle: document.querySelector("meta[name=apple-mobile-web-app-title]")?.content,
                    start: new URL(manifest.start_url, link.href).href, scope: new URL(manifest.scope, link.href).href };
            });
            const { manifest } = found;
            assert.ok(manifest.name && manifest.short_name && manifest.description && manifest.display === "standalone"
                && manifest.background_color && manifest.theme_color, `the manifest: ${JSON.stringify(manifest)}`);
            assert.ok(found.scope === url && found.start.startsWith(found.scope), `starts at ${found.start}, in ${found.scope}`);
            for (const icon of manifest.icons) {
                assert.ok(icon.loaded === icon.sizes, `${icon.src} is ${icon.loaded}, not ${icon.sizes}`);
            }
            const sizes = (purpose) => manifest.icons.filter((icon) => icon.purpose === purpose).map((icon) => icon.sizes);
            assert.deepEqual([...sizes("any"), ...sizes("maskable")].sort(), ["192x192", "512x512"],
                `the icons: ${JSON.stringify(manifest.icons)}`);
            assert.equal(sizes("maskable").length, 1, `the icons: ${JSON.stringify(manifest.icons)}`);
            assert.ok(found.apple === "180x180" && found.appleTitle === "Kestrane",
                `iOS gets an icon of ${found.apple}, named ${found.appleTitle}`);
        },
    },

    // a charset whose decoding does not keep one character a byte
};
