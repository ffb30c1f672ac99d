// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// eslint's recommended rules on the project's JavaScript, each file with the
// globals of where it runs: the page in the browser, its worker in a service
// worker, the build's and the tests' scripts in Node, and the tests and the
// benchmark, whose functions also run inside the page, in both.
"use strict";

const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
    js.configs.recommended,
    { languageOptions: { sourceType: "script" } },
    { files: ["web/page.js"], languageOptions: { globals: globals.browser } },
    { files: ["web/sw.js.in"], languageOptions: { globals: globals.serviceworker } },
    { files: ["packaging/web/*.js", "tests/**/*.js", "tools/**/*.js", "bench/**/*.js"], languageOptions: { globals: globals.node } },
    { files: ["tests/page_test.js", "tests/page/*.js", "tests/page_player.js", "tests/page_server.js", "tools/screenshot.js", "tests/browsers.js", "tests/browser_keeper.js", "bench/page/measure.js"],
      languageOptions: { globals: globals.browser } },
];
