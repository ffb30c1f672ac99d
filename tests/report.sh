# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Sourced by the test scripts that CTest does not run: one line a check, ok or
# FAIL with its name, and the closing "N passed, N failed" that CI reads.
passed=0 failed=0

# result NAME PROBLEM: an empty PROBLEM passes
result() {
    if [[ -z "$2" ]]; then
        echo "ok $1"
        passed=$((passed + 1))
    else
        printf 'FAIL %s: %s\n' "$1" "$2"
        failed=$((failed + 1))
    fi
}

# step NAME COMMAND...: runs COMMAND as a check, says how long it took, and
# stops the script at the first failure, since later steps build on it
step() {
    local name=$1 start=$SECONDS
    shift
    if "$@"; then
        result "$name ($((SECONDS - start)) s)" ""
    else
        result "$name" "failed after $((SECONDS - start)) s"
        finish
    fi
}

# finish: the closing line, and the exit status that goes with it
finish() {
    echo "$passed passed, $failed failed"
    exit $((failed > 0))
}
