// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Keeps an engine's browser of tests/browsers.js for many runs of the tests,
// as CTest's fixture keeps one an engine, so that no case waits on a
// browser's start; browsers.js attach() gives a test the kept one.
//
// Usage: node browser_keeper.js start ENGINE FILE   keeps it, in a process of
//                                                   its own, and returns once
//                                                   it listens, written to FILE
//        node browser_keeper.js stop FILE           ends it
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const { ENGINES, puppeteerLaunch, webkitDriver } = require("./browsers.js");

// keep() starts the browser (JavaScript on), writes where it listens to
// `file`, and closes it when it is told to stop, or after an hour, should no
// one tell it.
const KEPT_FOR = 3600 * 1000;

async function keep(engine, file) {
    let endpoint, stop;
    if (engine === "webkit") {
        ({ url: endpoint, stop } = await webkitDriver());
    } else {
        const browser = await puppeteerLaunch(engine, true);
        endpoint = browser.wsEndpoint();
        const { pid } = browser.process();
        // Firefox takes one WebDriver BiDi session at a time: this one goes,
        // and each run brings its own
        if (engine === "firefox") await browser.disconnect();
        stop = () => process.kill(pid);
    }
    fs.writeFileSync(file + ".new", JSON.stringify({ engine, endpoint, pid: process.pid }));
    fs.renameSync(file + ".new", file);
    const end = () => { stop(); fs.rmSync(file, { force: true }); process.exit(0); };
    process.on("SIGTERM", end);
    setTimeout(end, KEPT_FOR).unref();
    setInterval(() => {}, 60000);  // stays until told
}

async function main([command, ...args]) {
    if (command === "start" && args.length === 2 && ENGINES.includes(args[0])) {
        const [engine, file] = args;
        fs.rmSync(file, { force: true });
        // its output in a log, so that no caller waits on its pipes
        const log = fs.openSync(file + ".log", "w");
        const keeper = spawn(process.execPath, [__filename, "keep", engine, file],
            { detached: true, stdio: ["ignore", log, log] });
        keeper.unref();
        const ended = new Promise((resolve) => keeper.on("exit", resolve));
        for (const deadline = Date.now() + 60000; !fs.existsSync(file);) {
            const code = await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 100, null))]);
            if (code !== null || Date.now() > deadline) {
                throw new Error(`${engine} did not start:\n${fs.readFileSync(file + ".log", "utf8")}`);
            }
        }
        console.log(`${engine} is kept by process ${keeper.pid}, listening at ${JSON.parse(fs.readFileSync(file)).endpoint}`);
    } else if (command === "keep") {
        await keep(...args);
    } else if (command === "stop" && args.length === 1) {
        if (!fs.existsSync(args[0])) return console.log("no browser is kept");
        const { engine, pid } = JSON.parse(fs.readFileSync(args[0], "utf8"));
        process.kill(pid);
        fs.rmSync(args[0], { force: true });
        console.log(`${engine} is closed`);
    } else {
        throw new Error(`usage: node browser_keeper.js start ENGINE FILE | stop FILE (the engines: ${ENGINES.join(", ")})`);
    }
}

main(process.argv.slice(2)).catch((error) => {
    console.error(`browser_keeper.js: ${error.message}`);
    process.exit(1);
});

