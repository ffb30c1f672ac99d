# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Sourced by the test scripts that prove runs rather than CTest
# (tests/release.sh, .ci/bare_machine.sh): each check is a line of TAP, which
# prove counts and judges.
checks=0

# result NAME PROBLEM: an empty PROBLEM passes; a PROBLEM is said as TAP's
# comment lines
result() {
    checks=$((checks + 1))
    if [[ -z "$2" ]]; then
        echo "ok $checks - $1"
    else
        echo "not ok $checks - $1"
        echo "# ${2//$'\n'/$'\n'# }"
    fi
}

# step NAME COMMAND...: runs COMMAND as a check, names how long it took,
# and bails out at the first failure, since later steps build on it; what
# COMMAND prints is said as comment lines
step() {
    local name=$1 start=$SECONDS
    shift
    local - status=0
    set -o pipefail # the command's status, not sed's
    "$@" | sed 's/^/# /' || status=$?
    if ((status == 0)); then
        result "$name ($((SECONDS - start)) s)" ""
    else
        result "$name" "failed after $((SECONDS - start)) s"
        echo "Bail out! $name failed, and the steps after it build on it"
        exit 1
    fi
}

# finish: the plan, after the checks
finish() {
    echo "1..$checks"
}
