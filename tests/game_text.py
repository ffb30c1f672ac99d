# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The game's texts for the tests, as the transcripts hold them: a won and a
lost game as a pipe carries them, what both write before the guess (the
board, up to the prompt), the prompt, and the start of each verdict line, by
which a test tells that a verdict was written at all."""

from os.path import commonprefix
from pathlib import Path

HERE = Path(__file__).resolve().parent
WIN = (HERE / "transcripts" / "win.txt").read_bytes()
LOSS = (HERE / "transcripts" / "loss.txt").read_bytes()
# the prompt's line ends where the game's blank line after the read begins
BOARD = WIN[: commonprefix([WIN, LOSS]).rindex(b"\n")]
PROMPT = BOARD[BOARD.rindex(b"\n") + 1 :]
VERDICT_STARTS = tuple(line[:5] for game in (WIN, LOSS) for line in game[len(BOARD) :].split(b"\n") if line.strip())
