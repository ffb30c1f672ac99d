// The page's console: a terminal that shows every byte the game writes and
// hands it what is typed a line at a time, after Enter, with the echo and the
// line editing of a console. Ctrl-C while a game runs ends it with no
// verdict, as a console's default action does. The terminal takes keys before
// the game's module has arrived, and keeps them until the game reads, as a
// console keeps what is typed before a program reads it. A copy of the text,
// hidden from the eye, is what a screen reader reads, and it announces the
// verdict. Whatever stops the game, the page says so (index.html's fail()).
"use strict";

// index.html fetches the game's module: Emscripten's loader, and the
// WebAssembly that it compiles meanwhile (kestraneWasm, a promise of its
// WebAssembly.Module).
const moduleReady = loadKestrane();

// Fonts that every system has one of, each with a glyph a cell.
const FONT = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, "Courier New", monospace';
const ROWS = 24;
const box = document.getElementById("terminal");

// As many columns as fit the width, up to a console's 80, at 15 px or, on a
// narrow screen, at 14 px; the game's lines then wrap as on a console that
// wide. The cells are measured as xterm.js measures them, so that the
// terminal is drawn once at its size rather than drawn and then resized.
function cellWidth(size) {
    const probe = document.createElement("span");
    probe.style.cssText = `position: absolute; visibility: hidden; font: ${size}px ${FONT}`;
    probe.textContent = "W".repeat(40);
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width / 40;
    probe.remove();
    return width;
}
const at14 = cellWidth(14);  // one layout, not two: the width goes with the size
const widths = { 14: at14, 15: (at14 * 15) / 14 };
function size() {
    const padding = (element) => {
        const style = getComputedStyle(element);
        return parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    };
    const room = document.documentElement.clientWidth - padding(document.body) - padding(box);
    if (80 * widths[15] <= room) {
        return { fontSize: 15, cols: 80 };
    }
    return { fontSize: 14, cols: Math.max(20, Math.min(80, Math.floor(room / widths[14]))) };
}
// A new game starts on ROWS rows; between games the rows stay, and what a
// narrower width wraps onto more of them stays in sight.
function fit(rows = terminal.rows) {
    const { fontSize, cols } = size();
    if (terminal.options.fontSize !== fontSize) {
        terminal.options.fontSize = fontSize;
    }
    if (terminal.cols !== cols || terminal.rows !== rows) {
        terminal.resize(cols, rows);
        unscroll();
    }
}

// The terminal grows to hold all that it shows, so that no row of a game
// scrolls out of it, where the cursor could not reach it to edit a long
// line, and no scrollbar covers the text: the page scrolls instead.
function grow(rows) {
    if (rows > terminal.rows) {
        terminal.resize(terminal.cols, rows);
    }
}
// the rows that scrolled out of sight come back into the grown terminal
const unscroll = () => grow(terminal.rows + terminal.buffer.active.baseY);

// rows as far apart as a console's: a little more than the font's own height
const terminal = new Terminal({ ...size(), rows: ROWS, convertEol: true, cursorBlink: true, fontFamily: FONT,
    lineHeight: 1.1 });
terminal.open(box);
terminal.textarea.setAttribute("aria-label", "Your guess: type a number and press Enter");
// Tab leaves the terminal, as on any page: a guess needs none.
terminal.attachCustomKeyEventHandler((event) => event.key !== "Tab");

// What a screen reader reads: the game's lines as they come, the line being
// typed behind the prompt, and the verdict in a polite live region.
const transcript = {
    board: document.getElementById("board"),
    verdict: document.getElementById("verdict"),
    shown: "",     // the line the game is writing
    line: null,    // its paragraph

    reset() {
        this.board.replaceChildren();
        this.verdict.replaceChildren();
        this.shown = "";
        this.line = null;
    },
    write(text, where) {
        for (const piece of text.split(/(\n)/)) {
            if (piece === "\n") {
                this.shown = "";
                this.line = null;
            } else if (piece) {
                if (!this.line) {
                    this.line = document.createElement("p");
                    where.append(this.line);
                }
                this.shown += piece;
                this.line.textContent = this.shown;
            }
        }
    },
    // the text being typed behind what the game wrote
    typed(text) {
        if (this.line) {
            this.line.textContent = this.shown + text;
        }
    },
    // the text handed over: the line goes on behind it, or ends with Enter
    entered(text, newline) {
        this.typed(text);
        this.shown += text;
        if (newline) {
            this.shown = "";
            this.line = null;
        }
    },
};

let game = null;  // the game now on the terminal

function start(first = false) {
    // pending: the keys typed and not yet taken, from pending[next] on
    const session = { lines: [], waiting: null, pending: [], next: 0, reading: false, answered: false,
        output: [], line: null, top: 0 };
    game = session;
    box.dataset.state = "running";
    // xterm.js writes in turn what it was given, and would draw what the old
    // game had still queued over the new board: the reset waits its turn.
    const cleared = first ? null : new Promise((resolve) => terminal.write("", () => {
        terminal.reset();
        fit(ROWS);
        resolve();
    }));
    transcript.reset();
    terminal.focus();
    Promise.all([cleared, moduleReady]).then(() => {
        if (game !== session) {
            return;  // another game started meanwhile
        }
        createKestrane({
            seed: window.kestraneSeed,  // a seed handed to the page, else the clock's
            instantiateWasm(imports, receive) {
                kestraneWasm.then((module) => WebAssembly.instantiate(module, imports))
                    .then((instance) => receive(instance), () => notLoaded("the game's WebAssembly"));
                return {};
            },
            onAbort: stopped,
            nextLine: () => new Promise((resolve) => {
                draw(session);  // the prompt, before the line is read
                afterDrawn(keepForOffline);
                if (session.lines.length > 0) {
                    resolve(session.lines.shift());
                    return;
                }
                session.waiting = resolve;
                // once the prompt is drawn, the line starts behind it
                terminal.write("", () => {
                    if (game === session) {
                        session.reading = true;
                        session.line = createLine(terminal.buffer.active.cursorX, terminal.cols);
                        session.top = terminal.buffer.active.cursorY;
                        drain(session);
                    }
                });
            }),
            show: (bytes) => {
                if (game === session) {
                    if (session.output.length === 0) {
                        queueMicrotask(() => draw(session));
                    }
                    session.output.push(bytes);
                    transcript.write(String.fromCharCode(...bytes),
                        session.answered ? transcript.verdict : transcript.board);
                }
            },
            onGameOver: () => {
                if (game === session) {
                    box.dataset.state = "over";
                }
            },
        });
    });
}

// Once a game is ready for its guess, a served page offers to install it
// (its manifest, and the icons a browser then asks for) and keeps its files
// for a visit with no network (sw.js), so that neither slows a first visit.
// A browser that refuses a service worker (a private window, storage full)
// plays online as before. From a file there is neither: a browser may not
// fetch a manifest there, and says so as an error.
let kept = false;
function afterDrawn(then) {
    const drawn = terminal.onRender(() => {
        drawn.dispose();
        setTimeout(then);
    });
}
function keepForOffline() {
    if (kept || !served) {
        return;
    }
    kept = true;
    const manifest = document.createElement("link");
    manifest.rel = "manifest";
    manifest.href = "manifest.webmanifest";
    document.head.append(manifest);
    if ("serviceWorker" in navigator) {
        navigator.serviceWorker.register("sw.js").catch(() => {});
    }
}

// An error while a game runs is one it cannot go on from.
for (const event of ["error", "unhandledrejection"]) {
    window.addEventListener(event, () => {
        if (game) {
            game = null;
            stopped();
        }
    });
}

// Draws what the game wrote since the last time in one write. The game
// flushes every line, and xterm.js may stop to draw between two writes, so a
// slow phone would otherwise get the board a few lines at a time.
function draw(session) {
    if (game === session && session.output.length > 0) {
        const bytes = new Uint8Array(session.output.reduce((sum, piece) => sum + piece.length, 0));
        let at = 0;
        for (const piece of session.output) {
            bytes.set(piece, at);
            at += piece.length;
        }
        terminal.write(bytes, unscroll);
    }
    session.output = [];
}

// Hands the game a piece of input: a line with its newline, text that Ctrl-D
// pushed without one, or null for the end of input.
function enter(session, text) {
    session.reading = false;  // what is typed next waits for the next read
    session.answered = true;
    if (session.waiting) {
        const resolve = session.waiting;
        session.waiting = null;
        resolve(text);
    } else {
        session.lines.push(text);
    }
}

// Takes the keys typed before the game read, while it still reads, each
// edit of the line in turn (web/editor.js), and draws them in one write with
// one update of the screen reader's copy, however many keys a paste brought.
function drain(session) {
    const { line } = session;
    let write = "";
    let rows = 0;
    let ended = null;
    while (game === session && session.reading && session.next < session.pending.length) {
        const done = line.press(session.pending[session.next++]);
        write += done.write;
        rows = Math.max(rows, line.rows() + 1);
        if (done.interrupted) {
            box.dataset.state = "interrupted";
            game = null;  // its read is never answered, and it is dropped
            ended = { text: line.text() + "^C", newline: true };
            transcript.verdict.textContent = "Ctrl-C: the game ended without a verdict.";
        } else if (done.entered !== undefined) {
            ended = { text: line.text(), newline: done.entered !== null && done.entered.endsWith("\n") };
            enter(session, done.entered);
        }
    }
    if (write) {
        grow(session.top + rows);  // before the write, which may move up to the line's start
        terminal.write(write);
    }
    if (ended) {
        transcript.entered(ended.text, ended.newline);
    } else if (write) {
        transcript.typed(line.text());
    }
}

terminal.onData((data) => {
    if (game && box.dataset.state === "running") {
        for (const key of keysOf(data)) {
            game.pending.push(key);
        }
        drain(game);
    }
});

window.addEventListener("resize", () => {
    if (box.dataset.state !== "running") {
        fit();  // between games; the next one starts at the new width
    }
});

document.getElementById("again").addEventListener("click", () => start());
// The terminal is drawn, and takes keys, before the module is there.
start(true);
