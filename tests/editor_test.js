// The page's line editor against the pinned xterm.js, rendered without a
// browser: after every key, the terminal shows the prompt and the line that
// the game would read, wrapped as a console wraps it, with the cursor where
// the line's cursor is, at every width and across the right margin.
//
// Usage: node --test editor_test.js   (NODE_PATH: @xterm/headless)
"use strict";

const assert = require("node:assert/strict");
const path = require("node:path");
const test = require("node:test");
const { Terminal } = require("@xterm/headless");
const { LINE_MAX, keysOf, createLine } = require(path.join(__dirname, "..", "web", "editor.js"));

const PROMPT = "Enter your guess :";
const WIDTHS = [20, 41, 80];
const KEY = {
    Enter: "\r", Backspace: "\x7f", Delete: "\x1b[3~", Left: "\x1b[D", Right: "\x1b[C", Home: "\x1b[H",
    End: "\x1b[F", CtrlU: "\x15", CtrlW: "\x17", Esc: "\x1b", CtrlD: "\x04", CtrlC: "\x03",
};

// A terminal tall enough for the longest line, as the page makes its own,
// with the prompt written and a line begun behind it.
async function console_(cols) {
    const terminal = new Terminal({ cols, rows: 5 + Math.ceil((PROMPT.length + LINE_MAX) / cols),
        allowProposedApi: true, convertEol: true });
    const write = (data) => new Promise((resolve) => terminal.write(data, resolve));
    await write("(4) Wind\n\n" + PROMPT);
    const top = terminal.buffer.active.cursorY;
    const line = createLine(terminal.buffer.active.cursorX, cols);
    return {
        terminal, line, write, top,
        // presses each key of what xterm.js delivered, writing each echo
        async type(data) {
            let last;
            for (const key of keysOf(data)) {
                last = line.press(key);
                await write(last.write);
            }
            return last;
        },
        rows(from, count) {
            const buffer = terminal.buffer.active;
            return Array.from({ length: count }, (_, y) => buffer.getLine(from + y).translateToString(true));
        },
    };
}

// The prompt and `text` as a console `cols` wide shows them.
const wrapped = (text, cols) => (PROMPT + text).match(new RegExp(`.{1,${cols}}`, "gs"));

function assertEcho(c, what) {
    const { cols } = c.terminal;
    const want = wrapped(c.line.text(), cols);
    const at = PROMPT.length + c.line.cursor();
    const shown = c.rows(c.top, want.length + 2);
    assert.deepEqual(shown, [...want, "", ""].slice(0, shown.length), `${cols} columns, ${what}`);
    const buffer = c.terminal.buffer.active;
    assert.deepEqual([buffer.cursorY - c.top, buffer.cursorX], [Math.floor(at / cols), at % cols],
        `${cols} columns, ${what}: the cursor`);
}

// A fixed sequence of pseudo-random numbers, so that a failure replays.
function numbers(seed) {
    let state = seed;
    return (below) => {
        state = (state * 1103515245 + 12345) % 2 ** 31;
        return state % below;
    };
}

test("echo_shows_the_line_after_every_key_at_every_width", async () => {
    const edits = ["Backspace", "Delete", "Left", "Right", "Home", "End", "CtrlW", "Left", "Right"];
    for (const cols of WIDTHS) {
        const c = await console_(cols);
        const next = numbers(cols);
        for (let step = 0; step < 600; ++step) {
            const pick = next(20);
            let data;
            if (pick < 9) {
                data = "0123456789 x"[next(12)];
            } else if (pick < 18) {
                data = KEY[edits[pick - 9]];
            } else if (pick === 18) {
                data = "7".repeat(next(2 * cols));  // a paste, as one key
            } else {
                data = next(4) === 0 ? KEY.CtrlU : KEY.Esc;
            }
            await c.type(data);
            assertEcho(c, `step ${step}, after ${JSON.stringify(data)}`);
        }
    }
});

test("typing_to_the_margin_and_back_keeps_the_prompt", async () => {
    for (const cols of WIDTHS) {
        const c = await console_(cols);
        const fill = cols - PROMPT.length;  // the prompt's row is then full
        for (const [data, what] of [["1".repeat(fill), "the row filled"], ["2", "one more"],
            [KEY.Backspace, "Backspace across the wrap"], [KEY.Backspace, "Backspace again"],
            ["3".repeat(cols), "a row more"], [KEY.Home + KEY.Delete, "Delete at the start"],
            [KEY.End + KEY.Left + KEY.Left, "Left across the wrap"], [KEY.CtrlW, "Ctrl-W over rows"],
            ["4".repeat(2 * cols) + KEY.Home + KEY.End, "Home and End over rows"], [KEY.Esc, "Esc"]]) {
            await c.type(data);
            assertEcho(c, what);
        }
    }
});

// A console ends the line's last row with Enter, whether or not the line
// fills it, and the game's next line starts on the row below.
test("the_game_writes_on_the_row_below_the_line_however_it_ends", async () => {
    for (const cols of WIDTHS) {
        const fill = cols - PROMPT.length;
        for (const length of [0, 1, fill - 1, fill, fill + 1, fill + cols]) {
            for (const [end, newline] of [[KEY.Enter, ""], [KEY.CtrlD, "\n"]]) {
                const c = await console_(cols);
                const last = await c.type("5".repeat(length) + end);
                if (length === 0 && end === KEY.CtrlD) {
                    assert.equal(last.entered, null, "Ctrl-D on an empty line ends the input");
                    continue;
                }
                assert.equal(last.entered, "5".repeat(length) + (end === KEY.Enter ? "\n" : ""));
                await c.write(newline + "\nNext");
                const want = wrapped("5".repeat(length), cols);
                assert.deepEqual(c.rows(c.top, want.length + 2), [...want, "", "Next"],
                    `${cols} columns, ${length} typed, ${JSON.stringify(end)}`);
            }
        }
    }
});

test("paste_of_a_megabyte_is_one_edit_kept_to_the_line_limit", async () => {
    const paste = "3".repeat(2 ** 20);
    assert.deepEqual(keysOf(paste), [paste], "a paste is one key");
    for (const cols of WIDTHS) {
        const c = await console_(cols);
        const { write } = c.line.press(paste);
        assert.equal(c.line.text(), "3".repeat(LINE_MAX));
        assert.ok(write.length < LINE_MAX + 40, `the echo writes ${write.length} bytes`);
        await c.write(write);
        assertEcho(c, "the paste");
        await c.type("4" + KEY.Home + "5");  // beyond the limit, nothing more is taken
        assertEcho(c, "keys at the limit");
        await c.type(KEY.CtrlU);
        assertEcho(c, "Ctrl-U on the whole paste");
        assert.equal((await c.type("12" + KEY.Enter)).entered, "12\n");
    }
});

test("keys_are_split_as_a_console_takes_them", () => {
    for (const [data, keys] of [
        ["12\r3", ["12", "\r", "3"]],
        ["\x1b[D\x1bOH\x1b[3~4", ["\x1b[D", "\x1bOH", "\x1b[3~", "4"]],
        ["\x1bx", ["\x1bx"]],  // Alt and a letter
        ["\x1b", ["\x1b"]],  // Esc alone
        ["a\u00e9\u{1F525}\x7f", ["a\u00e9\u{1F525}", "\x7f"]],
    ]) {
        assert.deepEqual(keysOf(data), keys, JSON.stringify(data));
    }
});

test("esc_alone_erases_the_line_and_alt_with_a_letter_erases_nothing", async () => {
    const c = await console_(80);
    await c.type("34");
    await c.type("\x1bb");
    assert.equal(c.line.text(), "34");
    await c.type("\x1b");
    assert.equal(c.line.text(), "");
    assertEcho(c, "after Esc");
});
