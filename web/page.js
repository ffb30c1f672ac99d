// The page's console: a terminal that shows every byte the game writes and
// hands it what is typed a line at a time, after Enter, with the echo and the
// line editing of a console. Ctrl-C while a game runs ends it with no
// verdict, as a console's default action does. The terminal takes keys before
// the game's module has arrived, and keeps them until the game reads, as a
// console keeps what is typed before a program reads it. A copy of the text,
// hidden from the eye, is what a screen reader reads, and it announces the
// verdict.
"use strict";

// index.html fetches the game's module: Emscripten's loader, and the
// WebAssembly that it compiles meanwhile (kestraneWasm, a promise of its
// WebAssembly.Module).
const moduleReady = loadKestrane();

const FONT = "courier-new, courier, monospace";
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
function fit() {
    const { fontSize, cols } = size();
    if (terminal.options.fontSize !== fontSize) {
        terminal.options.fontSize = fontSize;
    }
    if (terminal.cols !== cols) {
        terminal.resize(cols, 24);
    }
}

const terminal = new Terminal({ ...size(), rows: 24, convertEol: true, cursorBlink: true, fontFamily: FONT });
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
    const session = { lines: [], waiting: null, pending: [], reading: false, answered: false, output: [] };
    game = session;
    box.dataset.state = "running";
    if (!first) {
        terminal.reset();
        fit();
    }
    editor.begin();
    transcript.reset();
    terminal.focus();
    moduleReady.then(() => {
        if (game !== session) {
            return;  // another game started meanwhile
        }
        createKestrane({
            instantiateWasm(imports, receive) {
                kestraneWasm.then((module) => WebAssembly.instantiate(module, imports))
                    .then((instance) => receive(instance));
                return {};
            },
            nextLine: () => new Promise((resolve) => {
                draw(session);  // the prompt, before the line is read
                if (session.lines.length > 0) {
                    resolve(session.lines.shift());
                    return;
                }
                session.waiting = resolve;
                // once the prompt is drawn, the line starts behind it
                terminal.write("", () => {
                    if (game === session) {
                        session.reading = true;
                        editor.column = terminal.buffer.active.cursorX;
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
        terminal.write(bytes);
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

// The line being typed, edited as on a console: the echo is always the line
// the game will receive. Positions are offsets from where the line starts,
// so that a line longer than a row still redraws where it wraps.
const editor = {
    text: [],   // characters, so that one is never split
    cursor: 0,  // offset of the cursor in text
    column: 0,  // the terminal's column where the line starts

    begin() {
        this.text = [];
        this.cursor = 0;
    },
    // the sequence that moves the terminal's cursor from offset `from` to `to`
    move(from, to) {
        const cols = terminal.cols;
        const row = (at) => Math.floor((this.column + at) / cols);
        const rows = row(to) - row(from);
        const up = rows < 0 ? `\x1b[${-rows}A` : rows > 0 ? `\x1b[${rows}B` : "";
        return `${up}\x1b[${((this.column + to) % cols) + 1}G`;
    },
    // replaces text[start, end) with `inserted`, leaving the cursor behind it
    edit(start, end, inserted = []) {
        const from = Math.min(start, this.cursor);
        const before = this.cursor;
        this.text.splice(start, end - start, ...inserted);
        this.cursor = start + inserted.length;
        // to the first changed cell, the new text from there, erase what is
        // left (a line that wrapped leaves rows below), and back to the cursor
        terminal.write(this.move(before, from) + this.text.slice(from).join("") + "\x1b[J"
            + this.move(this.text.length, this.cursor));
        transcript.typed(this.text.join(""));
    },
    goTo(at) {
        terminal.write(this.move(this.cursor, at));
        this.cursor = at;
    },
    // the word before the cursor, as Ctrl-W takes it: blanks, then non-blanks
    wordStart() {
        let at = this.cursor;
        while (at > 0 && this.text[at - 1] === " ") at--;
        while (at > 0 && this.text[at - 1] !== " ") at--;
        return at;
    },
    // hands over what is typed, with `end` behind it, and starts a new line
    take(end) {
        const text = this.text.join("");
        this.goTo(this.text.length);
        this.begin();
        transcript.entered(text, end === "\n");
        return text + end;
    },
};

// The keys a console's line takes, by what xterm.js sends for them.
const KEYS = {
    "\r": "enter", "\n": "enter", "\x7f": "backspace", "\b": "backspace", "\x1b[3~": "delete",
    "\x1b[D": "left", "\x1bOD": "left", "\x1b[C": "right", "\x1bOC": "right",
    "\x1b[H": "home", "\x1bOH": "home", "\x1b[1~": "home", "\x1b[F": "end", "\x1bOF": "end",
    "\x1b[4~": "end", "\x15": "erase-line", "\x1b": "erase-line", "\x17": "erase-word",
    "\x04": "end-of-input", "\x03": "interrupt",
};

// Splits what xterm.js delivered into keys: an escape sequence, or one character.
function keysOf(data) {
    const keys = [];
    for (let at = 0; at < data.length;) {
        const sequence = /^\x1b(\[[0-9;]*[~A-Za-z]|O[A-Za-z])/.exec(data.slice(at));
        const key = sequence ? sequence[0] : String.fromCodePoint(data.codePointAt(at));
        keys.push(key);
        at += key.length;
    }
    return keys;
}

function press(session, key) {
    const text = editor.text;
    switch (KEYS[key]) {
    case "enter":
        enter(session, editor.take("\n"));
        terminal.write("\r\n");
        break;
    case "backspace":
        if (editor.cursor > 0) editor.edit(editor.cursor - 1, editor.cursor);
        break;
    case "delete":
        if (editor.cursor < text.length) editor.edit(editor.cursor, editor.cursor + 1);
        break;
    case "left": editor.goTo(Math.max(0, editor.cursor - 1)); break;
    case "right": editor.goTo(Math.min(text.length, editor.cursor + 1)); break;
    case "home": editor.goTo(0); break;
    case "end": editor.goTo(text.length); break;
    case "erase-line": editor.edit(0, text.length); break;
    case "erase-word": editor.edit(editor.wordStart(), editor.cursor); break;
    case "end-of-input":
        // as a terminal does: typed text goes without a newline, and on an
        // empty line the game reads the end of its input
        enter(session, text.length > 0 ? editor.take("") : null);
        break;
    case "interrupt":
        terminal.write(editor.move(editor.cursor, text.length) + "^C\r\n");
        box.dataset.state = "interrupted";
        game = null;  // its read is never answered, and it is dropped
        break;
    default:
        if (key >= " " && !key.startsWith("\x1b")) editor.edit(editor.cursor, editor.cursor, [key]);
    }
}

// Gives the game the keys typed before it read, while it still reads.
function drain(session) {
    while (game === session && session.reading && session.pending.length > 0) {
        press(session, session.pending.shift());
    }
}

terminal.onData((data) => {
    if (game && box.dataset.state === "running") {
        game.pending.push(...keysOf(data));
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
