// The line typed at the prompt, edited as a console's: it holds what the game
// will read, and each key returns what to write to the terminal so that the
// echo shows that line, however many rows it takes. Pure: the terminal is
// only written to by the caller, so the same code runs under Node's tests.
//
// A terminal that writes into its last column leaves the cursor there, with
// the wrap pending until the next character. Moving from that state counts
// from the wrong row, so whenever the line ends at the margin the editor
// makes the wrap happen at once, and its cursor is always a real cell.
"use strict";

// As a Linux terminal keeps of one line; what is typed beyond it is dropped.
const LINE_MAX = 4095;

// The keys a console's line takes, by what xterm.js sends for them.
const KEYS = {
    "\r": "enter", "\n": "enter", "\x7f": "backspace", "\b": "backspace", "\x1b[3~": "delete",
    "\x1b[D": "left", "\x1bOD": "left", "\x1b[C": "right", "\x1bOC": "right",
    "\x1b[H": "home", "\x1bOH": "home", "\x1b[1~": "home", "\x1b[F": "end", "\x1bOF": "end",
    "\x1b[4~": "end", "\x15": "erase-line", "\x1b": "erase-line", "\x17": "erase-word",
    "\x04": "end-of-input", "\x03": "interrupt",
};

// Splits what xterm.js delivered into keys: an escape sequence, Esc with the
// key that came with it (Alt and a letter), one control character, or a run
// of text, which is one key however long, so that a paste is one edit.
const KEY = /\x1b(?:\[[0-9;]*[~A-Za-z]|O[A-Za-z]|.)?|[\x00-\x1f\x7f-\x9f]|[^\x00-\x1f\x7f-\x9f]+/suy;
function keysOf(data) {
    const keys = [];
    KEY.lastIndex = 0;
    for (let match; (match = KEY.exec(data));) {
        keys.push(match[0]);
    }
    return keys;
}

// A line that starts at `column` of a terminal `cols` wide, with its cursor
// there. press(key) edits it and returns { write, entered, interrupted }:
// what to write to the terminal, then, for a key that ends the read, the
// text handed to the game (null for the end of input).
function createLine(column, cols) {
    let text = [];  // characters, so that none is split
    let cursor = 0;

    const row = (at) => Math.floor((column + at) / cols);
    const atMargin = (at) => at > 0 && (column + at) % cols === 0;
    // the sequence that moves the terminal's cursor from offset `from` to `to`
    const move = (from, to) => {
        const rows = row(to) - row(from);
        const vertical = rows < 0 ? `\x1b[${-rows}A` : rows > 0 ? `\x1b[${rows}B` : "";
        return `${vertical}\x1b[${((column + to) % cols) + 1}G`;
    };

    // replaces text[start, end) with `inserted`, as much of it as fits,
    // leaving the cursor behind it
    function edit(start, end, inserted = []) {
        const from = Math.min(start, cursor);
        let write = move(cursor, from);
        const kept = inserted.slice(0, LINE_MAX - text.length + end - start);
        text = text.slice(0, start).concat(kept, text.slice(end));
        cursor = start + kept.length;
        const tail = text.slice(from).join("");
        // the new text from the first changed cell, the wrap made at once at
        // the margin (a blank, then back onto it), what is left erased, and
        // back to the cursor
        write += tail + (tail && atMargin(text.length) ? " \b" : "") + "\x1b[J" + move(text.length, cursor);
        return write;
    }

    function goTo(at) {
        const write = move(cursor, at);
        cursor = at;
        return write;
    }

    // the word before the cursor, as Ctrl-W takes it: blanks, then non-blanks
    function wordStart() {
        let at = cursor;
        while (at > 0 && text[at - 1] === " ") at--;
        while (at > 0 && text[at - 1] !== " ") at--;
        return at;
    }

    // to the end of the line, onto its last cell where it ends at the margin,
    // so that the next newline starts the row below the line, as a console's
    function toEnd() {
        return goTo(text.length) + (atMargin(text.length) ? `\x1b[A\x1b[${cols}G` : "");
    }

    function press(key) {
        switch (KEYS[key]) {
        case "enter":
            return { write: toEnd() + "\r\n", entered: text.join("") + "\n" };
        case "end-of-input":
            // as a terminal does: typed text goes without a newline, and on
            // an empty line the game reads the end of its input
            return { write: toEnd(), entered: text.length > 0 ? text.join("") : null };
        case "interrupt":
            return { write: goTo(text.length) + "^C\r\n", interrupted: true };
        case "backspace":
            return { write: cursor > 0 ? edit(cursor - 1, cursor) : "" };
        case "delete":
            return { write: cursor < text.length ? edit(cursor, cursor + 1) : "" };
        case "left": return { write: goTo(Math.max(0, cursor - 1)) };
        case "right": return { write: goTo(Math.min(text.length, cursor + 1)) };
        case "home": return { write: goTo(0) };
        case "end": return { write: goTo(text.length) };
        case "erase-line": return { write: edit(0, text.length) };
        case "erase-word": return { write: edit(wordStart(), cursor) };
        default:
            // text; any other sequence, or Esc with another key, is no key of a line's
            if (key[0] < " " || (key[0] >= "\x7f" && key[0] <= "\x9f")) {
                return { write: "" };
            }
            return { write: edit(cursor, cursor, [...key.slice(0, 2 * (LINE_MAX - text.length))]) };
        }
    }

    return {
        press,
        text: () => text.join(""),
        cursor: () => cursor,
        // the rows that the line and its cursor take, from the line's first
        rows: () => row(text.length) + 1,
    };
}

if (typeof module !== "undefined") {
    module.exports = { LINE_MAX, keysOf, createLine };
}
