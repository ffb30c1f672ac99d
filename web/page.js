// The page's console: an 80-column terminal that shows every byte the game
// writes and hands it what is typed a line at a time, after Enter, with the
// echo and the editing of a console's line discipline. Ctrl-C while a game
// runs ends it with no verdict, as a console's default action does.
"use strict";

const terminal = new Terminal({ cols: 80, rows: 24, convertEol: true, cursorBlink: true });
const box = document.getElementById("terminal");
terminal.open(box);

let game = null;  // the game now on the terminal

function start() {
    const session = { lines: [], waiting: null, typed: "" };
    game = session;
    box.dataset.state = "running";
    terminal.reset();
    terminal.focus();
    const write = (byte) => {
        if (byte !== null && game === session) {
            terminal.write(new Uint8Array([byte]));
        }
    };
    createKestrane({
        nextLine: () => new Promise((resolve) => {
            if (session.lines.length > 0) {
                resolve(session.lines.shift());
            } else {
                session.waiting = resolve;
            }
        }),
        preRun: [(module) => module.FS.init(() => null, write, write)],
        onGameOver: () => {
            if (game === session) {
                box.dataset.state = "over";
            }
        },
    });
}

function enter(session, line) {
    if (session.waiting) {
        const resolve = session.waiting;
        session.waiting = null;
        resolve(line);
    } else {
        session.lines.push(line);
    }
}

terminal.onData((data) => {
    const session = game;
    if (!session || box.dataset.state !== "running" || data.startsWith("\x1b")) {
        return;  // nothing is reading, or a key that a line editor ignores
    }
    for (const key of data) {
        if (key === "\r" || key === "\n") {
            terminal.write("\r\n");
            enter(session, session.typed + "\n");
            session.typed = "";
        } else if (key === "\x7f" || key === "\b") {
            if (session.typed) {
                session.typed = Array.from(session.typed).slice(0, -1).join("");
                terminal.write("\b \b");
            }
        } else if (key === "\x03") {
            terminal.write("^C\r\n");
            box.dataset.state = "interrupted";
            game = null;  // its read is never answered, and it is dropped
            return;
        } else if (key >= " ") {
            session.typed += key;
            terminal.write(key);
        }
    }
});

document.getElementById("again").addEventListener("click", start);
start();
