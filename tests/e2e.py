#!/usr/bin/env python3
"""Plays the built game as a user would and compares the raw bytes it writes.

Usage: e2e.py CASE PROGRAM [ARG...]

PROGRAM [ARG...] is the command that starts the game, so an emulator can
stand in front of the binary. The element is drawn from the clock, so a case
plays with guess 1 until it has seen both a win and a loss.
"""

import errno
import os
import pty
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
WIN = (HERE / "transcripts" / "win.txt").read_bytes()
LOSS = (HERE / "transcripts" / "loss.txt").read_bytes()
PROMPT = b"Enter your guess :"
BOARD = WIN[: WIN.index(PROMPT) + len(PROMPT)]
VERDICT_WORDS = (b"NOOOO", b"HAHAHA", b"won", b"lost")

MAX_GAMES = 100  # a win is one game in four; missing it 100 times is ~1e-13
TIMEOUT = 20.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_until(fd, wanted, timeout=TIMEOUT):
    """Reads fd until the bytes seen end with `wanted`, or until EOF."""
    seen = b""
    deadline = time.monotonic() + timeout
    while not seen.endswith(wanted):
        left = deadline - time.monotonic()
        check(left > 0, f"timed out waiting for {wanted!r}; got {seen!r}")
        if not select.select([fd], [], [], left)[0]:
            continue
        chunk = _read(fd)
        if not chunk:
            break
        seen += chunk
    return seen


def read_to_end(fd, timeout=TIMEOUT):
    seen = b""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        check(left > 0, f"timed out waiting for the game to end; got {seen!r}")
        if not select.select([fd], [], [], left)[0]:
            continue
        chunk = _read(fd)
        if not chunk:
            return seen
        seen += chunk


def _read(fd):
    try:
        return os.read(fd, 4096)
    except OSError as error:  # a pty master reports the closed slave as EIO
        if error.errno == errno.EIO:
            return b""
        raise


def nothing_more_arrives(fd, seconds=0.3):
    return not select.select([fd], [], [], seconds)[0]


def still_running(pid):
    return os.waitpid(pid, os.WNOHANG) == (0, 0)


def play_until_both_verdicts(play_one):
    """Calls play_one() -> (verdict_is_win, ...) until a win and a loss were seen."""
    seen = set()
    for _ in range(MAX_GAMES):
        seen.add(play_one())
        if seen == {True, False}:
            return
    check(False, f"saw only {'wins' if True in seen else 'losses'} in {MAX_GAMES} games")


# Piped: standard input and output are pipes, as under a script or a redirect.

def piped_game(command):
    game = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out = game.stdout.fileno()
    board = read_until(out, PROMPT)
    check(board == BOARD, f"board before the prompt is {board!r}")
    check(nothing_more_arrives(out) and game.poll() is None,
          "the game did not wait for input after the prompt")
    game.stdin.write(b"1\n")
    game.stdin.close()
    rest = read_to_end(out)
    err = game.stderr.read()
    status = game.wait()
    output = board + rest
    check(output in (WIN, LOSS), f"transcript is neither verdict:\n{output!r}")
    check(status == 0, f"exit status {status}")
    check(err == b"", f"wrote to standard error: {err!r}")
    return output == WIN


def case_piped_game_is_byte_exact(command):
    play_until_both_verdicts(lambda: piped_game(command))


# Typed: the game runs on a pseudo-terminal and the player types at the prompt.

def spawn_on_terminal(command):
    pid, master = pty.fork()
    if pid == 0:
        # The default action on Ctrl-C is part of what is tested; an ignoring
        # parent (a background job) must not leak into the game.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    return pid, master


def typed(transcript, entry):
    """The screen bytes of a game on a terminal: the entry echoed, CRLF line ends."""
    head, tail = transcript.split(PROMPT + b"\n", 1)
    return (head + PROMPT + entry + b"\n\n" + tail).replace(b"\n", b"\r\n")


def layout(screen):
    """T for a line with text and _ for a blank one."""
    lines = screen.split(b"\r\n")
    check(lines[-1] == b"", f"screen does not end with a line end: {screen!r}")
    return "".join("T" if line else "_" for line in lines[:-1])


def typed_game(command):
    pid, master = spawn_on_terminal(command)
    try:
        board = read_until(master, PROMPT)
        check(board == BOARD.replace(b"\n", b"\r\n"), f"board before the prompt is {board!r}")
        check(nothing_more_arrives(master) and still_running(pid),
              "the game did not wait for input after the prompt")
        os.write(master, b"1\r")  # Enter on a terminal
        screen = board + read_to_end(master)
    finally:
        os.close(master)
    _, status = os.waitpid(pid, 0)
    check(screen in (typed(WIN, b"1"), typed(LOSS, b"1")), f"screen is neither verdict:\n{screen!r}")
    # four elements, two blanks, three rules, a blank, the prompt with the
    # entry, a blank, two verdict lines, a blank, the last line, a blank
    check(layout(screen) == "TTTT__TTT_T_TT_T_", f"layout is {layout(screen)}")
    check(os.waitstatus_to_exitcode(status) == 0, f"exit status {status}")
    return screen == typed(WIN, b"1")


def case_typed_game_is_byte_exact(command):
    play_until_both_verdicts(lambda: typed_game(command))


def case_interrupt_at_prompt_kills_without_verdict(command):
    pid, master = spawn_on_terminal(command)
    try:
        read_until(master, PROMPT)
        os.write(master, b"\x03")  # Ctrl-C
        rest = read_to_end(master)
    finally:
        os.close(master)
    _, status = os.waitpid(pid, 0)
    check(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT,
          f"not killed by SIGINT: status {status}")
    check(not any(word in rest for word in VERDICT_WORDS), f"wrote a verdict: {rest!r}")


# Broken output: the game plays on, then reports the failure by its status alone.

def broken_stdout_game(command, **stdout):
    game = subprocess.run(command, input=b"1\n", stderr=subprocess.PIPE,
                          timeout=TIMEOUT, **stdout)
    check(game.returncode == 1, f"exit status {game.returncode}, not 1")
    check(game.stderr == b"", f"wrote to standard error: {game.stderr!r}")


def case_full_stdout_exits_1_quietly(command):
    with open("/dev/full", "wb") as full:
        broken_stdout_game(command, stdout=full)


def case_closed_stdout_exits_1_quietly(command):
    broken_stdout_game(command, preexec_fn=lambda: os.close(1))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    case = globals().get("case_" + sys.argv[1])
    if case is None:
        sys.exit(f"no case {sys.argv[1]!r}")
    try:
        case(sys.argv[2:])
    except Failure as failure:
        print(f"FAIL {sys.argv[1]}: {failure}")
        sys.exit(1)
    print(f"ok {sys.argv[1]}")


if __name__ == "__main__":
    main()
