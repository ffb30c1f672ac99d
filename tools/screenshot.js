// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Takes the README's pictures of the page: a lost game, on a desktop's
// window (the console alone) or a phone's screen (all of it), in an engine
// of tests/browsers.js, the site served as the page's tests serve it.
//
// Usage: node tools/screenshot.js ENGINE SITE_DIR TRANSCRIPT_DIR OUT.png [phone]
"use strict";

const path = require("path");
const { ENGINES, browserFor, closeBrowsers } = require("../tests/browsers.js");
const { readTranscripts, newGameDrawing, verdictShown, waitFor } = require("../tests/page_player.js");
const { serve } = require("../tests/page_server.js");

async function main([engine, siteDir, transcriptDir, file, of]) {
    if (!ENGINES.includes(engine) || !file || (of && of !== "phone")) {
        throw new Error("usage: node tools/screenshot.js ENGINE SITE_DIR TRANSCRIPT_DIR OUT.png [phone]"
            + ` (the engines: ${ENGINES.join(", ")})`);
    }
    readTranscripts(transcriptDir);
    const phone = of === "phone";
    const server = await serve(path.resolve(siteDir), {});
    try {
        const page = await (await browserFor(engine)).session({ incognito: true });
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.viewport(...(phone ? [360, 640, true] : [800, 600]));
        await newGameDrawing(page, 1);
        await page.press("3", "Enter");
        await waitFor(page, "the verdict", verdictShown);
        await page.screenshot(path.resolve(file), phone ? null : "main");
        await page.close();
    } finally {
        server.close();
        await closeBrowsers();
    }
}

main(process.argv.slice(2)).catch((error) => {
    console.error(`screenshot.js: ${error.message}`);
    process.exitCode = 1;
});
