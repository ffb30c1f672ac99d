// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// The page's console: the game's bytes as text in a <pre>, and what is typed
// in a native field right after the prompt, which the browser edits. Enter
// hands the game the line, a console's echo of it stays in the text, and
// what the game writes next is read out in a polite live region. Ctrl-C with
// nothing selected ends the game with no verdict, as a console's default
// action does. The field takes keys before the game's module is ready,
// and the game reads them in order, as a console keeps what is typed before
// a program reads it. Whatever stops the game, the page says so
// (kestrane.fail, in index.html).
"use strict";
// A policy that index.html's inline scripts do not pass leaves the page
// without its object: a server's Content-Security-Policy that blocks them.
const policyBlocks = "The game could not be loaded: the server's Content-Security-Policy blocks the page's own "
    + "code. Whoever runs the site must send the page's own policy, or none.";
// A policy may also refuse WebAssembly alone: then even an empty module
// cannot run (WebKit refuses it at instantiation, not compiling).
function wasmRefused() {
    try {
        return !new WebAssembly.Instance(new WebAssembly.Module(Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0)));
    } catch {
        return true;
    }
}
if (!window.kestrane) {
    document.getElementById("fault").textContent = policyBlocks;
    for (const id of ["line", "enter", "again"]) {
        document.getElementById(id).hidden = true;
    }
} else {
    const page = window.kestrane;
    const box = document.getElementById("console");
    const board = document.getElementById("board");
    const answer = document.getElementById("answer");
    const field = document.getElementById("line");
    const again = document.getElementById("again");

    let game = null;  // the game now on the page: only its output is shown

    function setState(state) {
        if (page.state !== "failed") {
            page.state = state;
            box.dataset.state = state;
        }
        // The field hides once the game ends. WebKit leaves the focus in it
        // even so, where select-all selects its nothing: the page takes it.
        if ((state === "over" || state === "interrupted") && document.activeElement === field) {
            field.blur();
        }
    }

    const place = () => page.place();  // index.html's, which placed the field for the first paint
    // the board that the build drew into the page, which every game draws
    // before it reads
    const drawnBoard = board.textContent;

    // Hands the game a piece: its echo (`text`) and what the game reads
    // (`input`): a line with its newline, text that Ctrl-D pushed without
    // one, or null for the end of input. Until the game reads, the pieces
    // wait in turn; each leaves its echo in the text.
    const entered = (text) => ({ text: `${text}\n`, input: `${text}\n` });
    // A console echoes what is typed at once, whether or not the program
    // reads yet, and Ctrl-C ends it at once.
    function hand(session, piece) {
        field.value = "";
        (session.answered ? answer : board).append(piece.text ?? "");
        if (piece.interrupt) {
            const shown = document.createElement("abbr");
            shown.title = "Ctrl-C: the game ended without a verdict";
            shown.textContent = "^C";
            answer.append(shown);
            game = null;  // its read is never answered, and it is dropped
            setState("interrupted");
        } else {
            session.pending.push(piece);
        }
        place();
        take(session);
    }
    function take(session) {
        while (game === session && session.waiting && session.pending.length > 0) {
            const piece = session.pending.shift();
            session.answered = true;
            const resolve = session.waiting;
            session.waiting = null;
            setState("running");  // until the next read
            resolve(piece.input);
        }
    }

    // What typing hands over, and what it keeps in the field.
    field.addEventListener("keydown", (event) => {
        const session = game;
        if (!session || event.isComposing || event.altKey || event.metaKey) {
            return;
        }
        const key = event.key.toLowerCase();
        const ctrl = event.ctrlKey && !event.shiftKey;
        const text = field.value;
        if (event.key === "Enter" && !event.ctrlKey) {
            hand(session, entered(text));
        } else if (ctrl && key === "d") {
            hand(session, text ? { text, input: text } : { input: null });
        } else if ((event.key === "Home" || event.key === "End") && !event.ctrlKey) {
            // a console's Home and End go to the ends of the whole line, not
            // of the row it wraps onto; with Shift they select up to there
            const to = event.key === "Home" ? 0 : text.length;
            const from = field.selectionDirection === "backward" ? field.selectionEnd : field.selectionStart;
            const anchor = event.shiftKey ? from : to;
            field.setSelectionRange(Math.min(anchor, to), Math.max(anchor, to), to < anchor ? "backward" : "forward");
        } else if (event.key === "Escape" || (ctrl && key === "u")) {
            field.value = "";
            place();
        } else if (ctrl && key === "c" && field.selectionStart === field.selectionEnd
                   && String(getSelection()) === "") {
            hand(session, { text, interrupt: true });
        } else {
            return;  // the browser's own editing
        }
        event.preventDefault();
    });
    // A line break that comes with no Enter key: a phone's keyboard, or a
    // paste of several lines, hands over the first of them.
    function handFirstLine() {
        const at = field.value.indexOf("\n");
        if (at >= 0 && game) {
            hand(game, entered(field.value.slice(0, at)));
        }
        place();
    }
    field.addEventListener("input", handFirstLine);
    const enterButton = document.getElementById("enter");
    enterButton.addEventListener("pointerdown", (event) => event.preventDefault());  // the keyboard stays up
    enterButton.addEventListener("click", () => {
        if (game) {
            hand(game, entered(field.value));
        }
        field.focus();
    });
    // a tap on the text brings up the keyboard; a selection made there stays
    box.addEventListener("click", () => {
        if (getSelection().isCollapsed) {
            field.focus();
        }
    });

    // What the game draws before it reads is on the page already, so it is
    // checked and not shown again; a board that differs is a fault.
    function boardDiffers() {
        game = null;
        page.fail("The game could not go on: the board on this page is not the one the game drew. Try again.");
    }
    function drew(session, text) {
        session.drawn += text;
        if (!drawnBoard.startsWith(session.drawn)) {
            boardDiffers();
        }
    }

    function start() {
        const session = { pending: [], waiting: null, answered: false, drawn: "", decoder: new TextDecoder() };
        game = session;
        setState("loading");
        board.textContent = drawnBoard;
        answer.replaceChildren();
        field.value = "";
        place();
        field.focus();
        // The loader sets up while the WebAssembly still compiles, and the
        // game starts as soon as that is done.
        window.createKestrane({  // made by kestrane.js
            seed: page.seed,  // a seed handed to the page, else the clock's
            instantiateWasm(imports, receive) {
                page.wasm.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => {
                    if (game === session) {
                        setState("running");
                    }
                    receive(instance);
                }, () => (wasmRefused() ? page.fail(policyBlocks) : page.notLoaded("the game's WebAssembly")));
                return {};
            },
            onAbort: () => page.stopped(),
            nextLine: () => new Promise((resolve) => {
                if (game === session && !session.answered && session.drawn !== drawnBoard) {
                    boardDiffers();  // it drew less than the board
                }
                if (game !== session) {
                    return;
                }
                session.waiting = resolve;
                requestAnimationFrame(() => setTimeout(keepForOffline));
                take(session);
                // what was typed ahead goes on at once; else the field
                // waits behind all that the game wrote before it reads
                if (session.waiting) {
                    setState("reading");
                    place();
                }
            }),
            show: (bytes) => {
                if (game !== session) {
                    return;
                }
                const text = session.decoder.decode(bytes, { stream: true });
                if (session.answered) {
                    answer.append(text);
                } else {
                    drew(session, text);
                }
            },
            onGameOver: () => {
                if (game === session) {
                    game = null;
                    setState("over");
                }
            },
        });
    }

    // Once a game waits for its guess, a served page offers to install it
    // (its manifest, and the icons a browser then asks for) and keeps its
    // files for a visit with no network (sw.js), so that neither slows a
    // first visit. A browser that refuses a service worker (a private
    // window, storage full) plays online as before. From a file there is
    // neither: a browser may not fetch a manifest there, and says so.
    let offered = false;
    function keepForOffline() {
        if (offered || !page.served) {
            return;
        }
        offered = true;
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
                page.stopped();
            }
        });
    }

    again.addEventListener("click", start);
    if (page.state !== "failed" && !page.wasm) {
        // the page stopped short of its WebAssembly, at its end
        page.notLoaded("the whole page");
    }
    if (page.state !== "failed") {
        const typedAhead = field.value;  // before this script ran
        start();
        field.value = typedAhead;
        handFirstLine();
    }
}
