#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""Plays the built game as a user would and compares what reaches the user.

Usage: e2e.py [--windows] [--launcher FILE] [--list] [CASE...] -- PROGRAM [ARG...]

PROGRAM [ARG...] starts the game, so an emulator can stand in front of the
binary. With --windows the game is a Windows program: pipes carry CRLF line
ends, and a terminal shows Wine's console, which draws with control sequences,
so typed games compare the screen as tmux renders it instead of raw bytes.
--launcher names the batch file that starts the game with a double-click.

--list prints the cases that apply to this program, one a line; CTest
registers each of them. Without CASE, every case that applies runs. The
cases are unittest tests, and the exit status is unittest's; a run that
selects no case, or a case that does not apply, fails.

The element is drawn from the clock, so a case plays with guess 1 until it
has seen both a win and a loss.
"""

import argparse
import errno
import itertools
import os
import pty
import random
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

import cases
from game_text import LOSS, PROMPT, VERDICT_STARTS, WIN

MAX_GAMES = 100  # a win is one game in four; missing it 100 times is ~1e-13
TIMEOUT = 60.0  # a guard against a hang, not a measure: a loaded machine's Wine starts slowly
QUIET = 0.3  # how long the game must stay silent to count as waiting


# unittest's assertions, with their diffs, for the helpers outside a case
expect = unittest.TestCase()
expect.maxDiff = None


def board(transcript):
    """Everything up to and including the prompt."""
    return transcript[: transcript.index(PROMPT) + len(PROMPT)]


def piped_transcripts(windows):
    """The win and the loss as a pipe carries them: CRLF from a Windows program."""
    return tuple(t.replace(b"\n", b"\r\n") if windows else t for t in (WIN, LOSS))


def typed(transcript, entry):
    """A game on a terminal: the entry and its Enter echoed behind the prompt."""
    head, tail = transcript.split(PROMPT + b"\n", 1)
    return head + PROMPT + entry + b"\n\n" + tail


def expected(output, win, loss):
    """Of a win and a loss, the one whose verdict the bytes `output` show, to compare them with."""
    return win if b"won." in output else loss


def check_silent(stderr):
    """Checks that nothing reached the game's standard error, a file from stderr_file()."""
    stderr.seek(0)
    err = stderr.read()
    expect.assertEqual(err, b"", "wrote to standard error")


def stderr_file():
    # A file, not a pipe: the helper processes Wine starts inherit the game's
    # standard error and outlive it, so a pipe there would never reach EOF.
    return tempfile.TemporaryFile()


def play_until_both_verdicts(play_one):
    """Calls play_one() -> True on a win, until a win and a loss were seen."""
    seen = set()
    for _ in range(MAX_GAMES):
        seen.add(play_one())
        if seen == {True, False}:
            return
    expect.fail(f"saw only {'wins' if True in seen else 'losses'} in {MAX_GAMES} games")


# Raw byte streams: pipes and pseudo-terminals.


def _read(fd):
    try:
        return os.read(fd, 4096)
    except OSError as error:  # a pty master reports the closed slave as EIO
        if error.errno == errno.EIO:
            return b""
        raise


def read_until(fd, wanted=None):
    """Reads fd until what was read ends with `wanted`, or to EOF."""
    seen = b""
    deadline = time.monotonic() + TIMEOUT
    while wanted is None or not seen.endswith(wanted):
        left = deadline - time.monotonic()
        expect.assertGreater(left, 0, f"timed out waiting for {wanted or 'the end'!r}; got {seen!r}")
        if select.select([fd], [], [], left)[0]:
            chunk = _read(fd)
            if not chunk:
                break
            seen += chunk
    return seen


def stays_quiet(fd):
    return not select.select([fd], [], [], QUIET)[0]


def piped_game(command, windows):
    stderr = stderr_file()
    game = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
    out = game.stdout.fileno()
    win, loss = piped_transcripts(windows)
    shown = read_until(out, PROMPT)
    expect.assertEqual(shown, board(win), "the board before the prompt")
    expect.assertTrue(stays_quiet(out) and game.poll() is None, "the game did not wait after the prompt")
    game.stdin.write(b"1\n")
    game.stdin.close()
    output = shown + read_until(out)
    status = game.wait()
    expect.assertEqual(output, expected(output, win, loss))
    expect.assertEqual(status, 0, "exit status")
    check_silent(stderr)
    return output == win


def spawn_on_terminal(command):
    pid, master = pty.fork()
    if pid == 0:
        # Ctrl-C's default action is under test: an ignoring parent, such as
        # a shell's background job, must not hand its SIG_IGN to the game.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    return pid, master


def still_running(pid):
    return os.waitpid(pid, os.WNOHANG) == (0, 0)


def terminal_game(command):
    pid, master = spawn_on_terminal(command)
    try:
        shown = read_until(master, PROMPT)
        expect.assertEqual(shown, board(WIN).replace(b"\n", b"\r\n"), "the board before the prompt")
        expect.assertTrue(stays_quiet(master) and still_running(pid), "the game did not wait after the prompt")
        os.write(master, b"1\r")  # Enter
        screen = shown + read_until(master)
    finally:
        os.close(master)
    _, status = os.waitpid(pid, 0)
    win, loss = (typed(t, b"1").replace(b"\n", b"\r\n") for t in (WIN, LOSS))
    expect.assertEqual(screen, expected(screen, win, loss))
    expect.assertEqual(os.waitstatus_to_exitcode(status), 0, "exit status")
    return screen == win


def terminal_interrupt(command):
    pid, master = spawn_on_terminal(command)
    try:
        read_until(master, PROMPT)
        os.write(master, b"\x03")  # Ctrl-C
        rest = read_until(master)
    finally:
        os.close(master)
    _, status = os.waitpid(pid, 0)
    expect.assertTrue(
        os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, f"not killed by SIGINT: status {status}"
    )
    for word in VERDICT_STARTS:
        expect.assertNotIn(word, rest, "wrote a verdict")


# A rendered console: Wine in a tmux pane, read back with capture-pane.


class Console:
    ROWS = 30
    started = itertools.count()

    def __init__(self, command, cwd=None):
        self.dir = tempfile.TemporaryDirectory()
        self.status_file = Path(self.dir.name) / "status"
        # a server of its own for each game: a killed one may still hold its socket
        self.socket = f"kestrane-e2e-{os.getpid()}-{next(Console.started)}"
        # the shell outlives the game so the pane can still be read after it
        shell = f"{shlex.join(command)}; echo $? > {shlex.quote(str(self.status_file))}; sleep 600"
        self.tmux("new-session", "-d", "-x", "100", "-y", str(self.ROWS), "-c", cwd or os.getcwd(), shell)

    def tmux(self, *args):
        return subprocess.run(
            ["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True, capture_output=True, text=True
        ).stdout

    def rows(self):
        return self.tmux("capture-pane", "-p").split("\n")[: self.ROWS]

    def cursor(self):
        return tuple(int(n) for n in self.tmux("display", "-p", "#{cursor_x} #{cursor_y}").split())

    def status(self):
        text = self.status_file.read_text() if self.status_file.exists() else ""
        return int(text) if text.endswith("\n") else None

    def wait_for(self, what, ready):
        deadline = time.monotonic() + TIMEOUT
        while not ready():
            if time.monotonic() >= deadline:  # the screen is read for the message only then
                expect.fail(
                    f"timed out waiting for {what}; cursor at {self.cursor()}, screen:\n" + "\n".join(self.rows())
                )
            time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        self.dir.cleanup()


def typed_rows():
    """The rows a typed game's lines take, the last blank one included."""
    return typed(WIN, b"1").count(b"\n")


def expected_rows(transcript):
    lines = transcript.decode().split("\n")
    return lines + [""] * (Console.ROWS - len(lines))


def console_game(command):
    with Console(command) as console:
        shown = expected_rows(board(WIN))
        prompt_at = (len(PROMPT), shown.index(PROMPT.decode()))
        # Wine's console may draw the text and move the cursor in two writes
        console.wait_for(
            "the prompt with the cursor behind it", lambda: console.rows() == shown and console.cursor() == prompt_at
        )
        time.sleep(QUIET)
        expect.assertEqual((console.rows(), console.status()), (shown, None), "the game did not wait after the prompt")
        console.tmux("send-keys", "1", "Enter")
        console.wait_for("the game to end", lambda: console.status() is not None)
        rows, cursor, status = console.rows(), console.cursor(), console.status()
    win, loss = (expected_rows(typed(t, b"1")) for t in (WIN, LOSS))
    expect.assertEqual(rows, expected("\n".join(rows).encode(), win, loss))
    # the screen cannot tell trailing blank lines from unused rows: the cursor can
    expect.assertEqual(cursor, (0, typed_rows()), "the cursor is not below the last blank line")
    expect.assertEqual(status, 0, "exit status")
    return rows == win


def console_interrupt(command):
    with Console(command) as console:
        shown = expected_rows(board(WIN))
        console.wait_for("the prompt", lambda: console.rows() == shown)
        console.tmux("send-keys", "C-c")
        # Wine ends the program as Windows does, not with a Unix signal, so
        # only the end without a verdict is checked here.
        console.wait_for("the game to end", lambda: console.status() is not None)
        rows = console.rows()
    for word in VERDICT_STARTS:
        expect.assertNotIn(word.decode(), "\n".join(rows), "wrote a verdict")


# The launcher: a double-click's console closes with its program, so the
# launcher waits for a key after the game.

PAUSE = b"Press any key"


class Launched:
    """The game and LAUNCHER in a folder with a space in its name, started by
    cmd from another folder, as Explorer would."""

    def __init__(self, command, launcher):
        self.dir = tempfile.TemporaryDirectory()
        folder = Path(self.dir.name) / "Kestrane game"
        self.cwd = Path(self.dir.name) / "elsewhere"
        folder.mkdir()
        self.cwd.mkdir()
        for file in (command[-1], launcher):
            shutil.copy(file, folder)
        script = "Z:" + str(folder / Path(launcher).name).replace("/", "\\")
        self.command = [*command[:-1], "cmd", "/c", script]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.dir.cleanup()


# Broken output: the game plays on, then reports the failure by its status alone.


def broken_stdout_game(command, **stdout):
    stderr = stderr_file()
    game = subprocess.run(command, input=b"1\n", stderr=stderr, timeout=TIMEOUT, **stdout)
    expect.assertEqual(game.returncode, 1, "exit status")
    check_silent(stderr)


# Hostile input: whatever arrives, the game ends in a verdict and exits 0.


def fed_game(command, chunks, **stdin):
    """Plays with `chunks` written to standard input (None: inherited); checks for
    status 0 and a silent stderr, and returns the output and the peak RSS in KiB."""
    stderr = stderr_file()
    game = subprocess.Popen(
        command, stdin=subprocess.PIPE if chunks is not None else None, stdout=subprocess.PIPE, stderr=stderr, **stdin
    )

    def feed():
        try:
            for chunk in chunks:
                game.stdin.write(chunk)
            game.stdin.close()
        except BrokenPipeError:  # the game stops reading where the number ends
            pass

    if chunks is not None:
        feeder = threading.Thread(target=feed)
        feeder.start()
    output = game.stdout.read()
    _, status, usage = os.wait4(game.pid, 0)
    game.returncode = os.waitstatus_to_exitcode(status)
    if chunks is not None:
        feeder.join()
    check_silent(stderr)
    expect.assertEqual(game.returncode, 0, "exit status")
    return output, usage.ru_maxrss


# The cases. Each class holds the cases of one kind of program: where a
# class does not apply, its cases are neither listed nor run.


class Config:
    """What the command line said: the program, its platform and launcher."""

    command = []
    windows = False
    launcher = None


class Everywhere(unittest.TestCase):
    applies = staticmethod(lambda: True)

    def test_piped_game_is_byte_exact(self):
        play_until_both_verdicts(lambda: piped_game(Config.command, Config.windows))

    def test_typed_game_is_byte_exact(self):
        play = console_game if Config.windows else terminal_game
        play_until_both_verdicts(lambda: play(Config.command))

    def test_interrupt_at_prompt_ends_without_verdict(self):
        (console_interrupt if Config.windows else terminal_interrupt)(Config.command)

    def test_full_stdout_exits_1_quietly(self):
        with open("/dev/full", "wb") as full:
            broken_stdout_game(Config.command, stdout=full)

    def test_closed_stdout_exits_1_quietly(self):
        broken_stdout_game(Config.command, preexec_fn=lambda: os.close(1))

    def test_hostile_input_ends_in_a_verdict(self):
        win, loss = piped_transcripts(Config.windows)
        noise = random.Random(20261216).randbytes(64 * 1024)
        cases = [
            ("64 KiB of random bytes", [noise], (win, loss)),
            ("NUL bytes before a digit", [b"\0\0" + b"3\0"], (loss,)),
            ("NUL bytes after a digit", [b"3\0\0"], (win, loss)),
            ("closed standard input", None, (loss,)),
        ]
        for name, chunks, verdicts in cases:
            with self.subTest(name):
                stdin = {} if chunks is not None else {"preexec_fn": lambda: os.close(0)}
                output, _ = fed_game(Config.command, chunks, **stdin)
                self.assertIn(output, verdicts, "not the verdict expected")


class Unemulated(unittest.TestCase):
    """Peak memory means the game's only where no emulator runs it."""

    applies = staticmethod(lambda: len(Config.command) == 1)

    def test_huge_number_loses_in_flat_memory(self):
        _, baseline = fed_game(Config.command, [b"1\n"])
        megabyte = b"9" * (1 << 20)
        output, peak = fed_game(Config.command, itertools.chain(itertools.repeat(megabyte, 200), [b"\n"]))
        self.assertEqual(output, LOSS, "200 MB of digits did not lose")
        # ru_maxrss also counts the forked test runner before exec, so only the
        # growth over a one-digit game says anything
        grown = peak - baseline  # KiB
        print(f"peak RSS grew by {grown} KiB over a one-digit game")
        self.assertLess(grown, 4 * 1024, "peak memory (KiB) grew reading 200 MB of digits")


class Launcher(unittest.TestCase):
    applies = staticmethod(lambda: Config.windows and Config.launcher is not None)

    def test_launcher_waits_for_a_key_after_piped_game(self):
        win, loss = piped_transcripts(Config.windows)
        with Launched(Config.command, Config.launcher) as launched:
            stderr = stderr_file()
            game = subprocess.run(
                launched.command, cwd=launched.cwd, input=b"1\n", stdout=subprocess.PIPE, stderr=stderr, timeout=TIMEOUT
            )
        out = game.stdout
        verdict = expected(out, win, loss)
        self.assertEqual(out[: len(verdict)], verdict, "the output does not start with a transcript")
        self.assertTrue(out[len(verdict) :].startswith(PAUSE), f"no pause after the verdict: {out[len(verdict):]!r}")
        self.assertEqual(game.returncode, 0, "exit status")
        check_silent(stderr)

    def test_launcher_keeps_verdict_on_console_until_a_key(self):
        with Launched(Config.command, Config.launcher) as launched, Console(
            launched.command, cwd=launched.cwd
        ) as console:
            console.wait_for("the prompt", lambda: console.rows() == expected_rows(board(WIN)))
            console.tmux("send-keys", "1", "Enter")
            ends_at = typed_rows()
            verdicts = [expected_rows(typed(t, b"1"))[:ends_at] for t in (WIN, LOSS)]
            console.wait_for(
                "the verdict and the pause",
                lambda: console.rows()[:ends_at] in verdicts and console.rows()[ends_at].startswith(PAUSE.decode()),
            )
            time.sleep(QUIET)
            self.assertIsNone(console.status(), "the launcher did not wait")
            self.assertIn(console.rows()[:ends_at], verdicts, "the verdict left the screen")
            console.tmux("send-keys", "x")
            console.wait_for("the launcher to end", lambda: console.status() is not None)
            status = console.status()
        self.assertEqual(status, 0, "exit status")


def main():
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    parser = argparse.ArgumentParser(
        usage="%(prog)s [--windows] [--launcher FILE] [--list] [CASE...] -- PROGRAM [ARG...]"
    )
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--launcher")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="*")
    options = parser.parse_args(args[:split])
    Config.command = args[split + 1 :]
    Config.windows, Config.launcher = options.windows, options.launcher
    if not Config.command:
        parser.error("no program given after --")
    applicable = cases.named(*(group for group in (Everywhere, Unemulated, Launcher) if group.applies()))
    if options.list:
        print("\n".join(applicable))
        return
    cases.run_named(applicable, options.case)


if __name__ == "__main__":
    main()
