# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""Every copy of the game's text outside the game matches the transcripts:
the README's sample game, the manual page's board, prompt and verdict, and the benchmark's
floors, for the program and for the page. Usage: python3 text_copies.py [unittest options]"""

import ast
import pathlib
import re
import subprocess
import unittest

import game_text

TOP = pathlib.Path(__file__).resolve().parent.parent
WIN, LOSS, BOARD, PROMPT = (
    text.decode("ascii") for text in (game_text.WIN, game_text.LOSS, game_text.BOARD, game_text.PROMPT)
)
# each verdict's last line
WON, LOST = (game.rstrip("\n").rsplit("\n", 1)[1] for game in (WIN, LOSS))
# The copies that may stand on their own, each checked here; every other
# test and driver reads the transcripts.
COPIES = {"README.md", "doc/kestrane.6", "bench/game/floor.c", "bench/page/control.html"}


def string_literals(text):
    """The C or JavaScript string literals of `text`, in order, unescaped."""
    return [ast.literal_eval(literal) for literal in re.findall(r'"(?:[^"\\\n]|\\.)*"', text)]


class TextCopies(unittest.TestCase):
    def test_readme_shows_a_typed_game(self):
        readme = (TOP / "README.md").read_text(encoding="utf-8")
        shown = re.search(r"^```\n(\(1\) Earth\n.*?)^```$", readme, re.S | re.M).group(1)
        entry = re.search(re.escape(PROMPT) + r"(\S+)", shown).group(1)
        played = LOSS if LOST in shown else WIN
        self.assertEqual(shown, played.replace(PROMPT + "\n", PROMPT + entry + "\n\n"))

    def test_manual_page_copies_the_game_text_exactly(self):
        """Each example block of the page, but a shell command, is the board
        or a stretch of a piped game, and each quoted text is a whole line of
        one; the board, the prompt and a verdict are all shown."""
        page = (TOP / "doc" / "kestrane.6").read_text(encoding="ascii")
        blocks = [block for block in re.findall(r"^\.nf\n(.*?)^\.fi$", page, re.S | re.M) if not block.startswith("$ ")]
        self.assertEqual(blocks[0], BOARD[: BOARD.index("\n\n" + PROMPT)] + "\n", "the board")
        for block in blocks:
            self.assertTrue(
                any(("\n" + block) in ("\n" + game) for game in (WIN, LOSS)), f"not the game's own text:\n{block}"
            )
        lines = set(WIN.splitlines()) | set(LOSS.splitlines()) | {PROMPT}
        quoted = re.findall(r'"([^"]+)"', "\n".join(re.findall(r"^\.[BIR]+ .*$", page, re.M)))
        self.assertIn(PROMPT, quoted)
        for text in quoted:
            self.assertIn(text, lines, "a quoted text that is no line of the game")
        self.assertTrue(any(WON in block or LOST in block for block in blocks), "no verdict")

    def test_benchmark_floor_writes_both_games(self):
        board, newline, win, loss = self.said("bench/game/floor.c")
        self.assertEqual(board + newline + win, WIN)
        self.assertEqual(board + newline + loss, LOSS)

    def test_page_floor_shows_the_board(self):
        html = (TOP / "bench" / "page" / "control.html").read_text(encoding="utf-8")
        self.assertEqual(re.search(r"^<pre>(.*?)</pre>", html, re.S | re.M).group(1), BOARD)

    def test_no_test_or_driver_types_the_game_text_again(self):
        """Outside the game and the copies above, no file of the tree holds a
        line of the game's text (but its empty and shortest ones)."""
        lines = {line for line in (WIN + LOSS).split("\n") if len(line.strip()) >= 8}
        tracked = subprocess.run(["git", "ls-files"], cwd=TOP, capture_output=True, text=True).stdout.split()
        files = tracked or [
            str(path.relative_to(TOP))
            for path in TOP.rglob("*")
            if path.is_file() and "build" not in path.parts and ".git" not in path.parts
        ]
        for name in files:
            if name in COPIES or name.startswith(("src/", "tests/transcripts/")):
                continue
            try:
                text = (TOP / name).read_text(encoding="utf-8")
            except (UnicodeDecodeError, FileNotFoundError):
                continue  # a picture, an icon
            for line in lines:
                self.assertFalse(line in text, f"{name} types the game's text {line!r} again; read the transcripts")

    def said(self, name):
        """What each say() call of a C file writes."""
        source = (TOP / name).read_text(encoding="ascii")
        calls = re.findall(r"\bsay\((.*?)\);", source, re.S)
        return ["".join(string_literals(call)) for call in calls if '"' in call]


if __name__ == "__main__":
    unittest.main()
