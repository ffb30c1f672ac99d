#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# A newcomer on a bare Debian that has only git: they clone the project, play
# with ./play, pass one leg of ./check alone (so that its needs alone are
# installed, and a gap in tools/needs fails), then every leg (strictly, as CI
# does), having installed nothing by hand, and pass it again in the same
# tree, as a developer does after each change.
# Then the .deb that ./check built installs with apt-get, plays, has its
# manual page found, and purges without a trace, and passes piuparts. The
# last commit is what is cloned. Needs root, for debootstrap and chroot.
# Each step is a line of TAP with its time, for prove to count and judge.
#
# Usage: prove --verbose .ci/bare_machine.sh :: [--once] RELEASE LEG  (a Debian code name:
#        bookworm, trixie; a leg of ./check --list). --once leaves out the
#        second run in the same tree.
set -euo pipefail
# the tree, from this script's folder as $0 names it: $(dirname) would
# drop a trailing newline
[[ $0 != */* ]] || cd -- "${0%/*}"
cd ..
source tools/provide.sh
source tests/tap.sh
again=true
if [[ "${1:-}" == --once ]]; then # the whole matrix once, not again in the same tree
    again=false
    shift
fi
# the whole list is read: grep -q may stop before ./check's last line, whose
# write into the closed pipe then fails the pipeline
if (($# != 2)) || ! ./check --list | grep -x -- "$2" > /dev/null; then
    echo "usage: .ci/bare_machine.sh [--once] RELEASE LEG (bookworm, trixie, ...;" \
        "$(./check --list | paste -sd' '))" >&2
    exit 2
fi
release=$1 alone=$2
provide bare_machine bare
echo "# on a bare Debian $release"

# Every file of its own is in a folder that mktemp made for it alone, as it
# runs as root in a /tmp that others can write: the machine's root inside
# it, and the logs beside that. The mounts live in the namespace of each
# step, so none is left to unmount.
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
root=$work/root
mkdir -m 755 "$root" # a root file system that all its users can enter

newcomer() { # COMMAND...: runs in the bare machine, in a login-like environment
    # shellcheck disable=SC2016  # the script is the inner shell's to expand
    unshare --mount --propagation private sh -c '
        mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" &&
        exec chroot "$0" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
            TERM=xterm-256color LANG=C.UTF-8 sh -c "cd /root/kestrane 2>/dev/null; exec \"\$@\"" sh "$@"
    ' "$root" "$@"
}

make_bare_debian() {
    debootstrap --variant=minbase "$release" "$root" > "$work/debootstrap.log" 2>&1 ||
        {
            cat "$work/debootstrap.log"
            return 1
        }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Packages start no services here, as in any build chroot: it shares this
    # machine's network, where two web servers' packages would each take
    # port 80, and the tests run their servers themselves.
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    newcomer sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends git ca-certificates' \
        > /dev/null
    # It shares this machine's network, so it trusts the authorities that this
    # machine does: a network may answer TLS with a certificate of its own.
    cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/this-machine.crt"
    newcomer update-ca-certificates > /dev/null
}

clone() {
    git clone -q --bare . "$root/srv/kestrane.git"
    newcomer git clone -q /srv/kestrane.git /root/kestrane
    # what CI lays beside the clone, such as the schemas the release checks with
    if [[ -d ../shared ]]; then
        cp -r ../shared "$root/root/shared"
    fi
}

play_one_game() { # and a second one, which must not build again
    local game=$root/root/kestrane/build/game/kestrane built
    for _ in first second; do
        echo 3 | newcomer ./play > "$work/game.txt"
        cmp -s "$work/game.txt" tests/transcripts/win.txt ||
            cmp -s "$work/game.txt" tests/transcripts/loss.txt ||
            {
                echo "not a whole game:"
                cat "$work/game.txt"
                return 1
            }
        [[ -z "${built:-}" || "$(stat -c %.9Y "$game")" == "$built" ]] ||
            {
                echo "the second ./play built the game again"
                return 1
            }
        built=$(stat -c %.9Y "$game")
    done
}

# what went wrong in a log of ./check: each failed test, build step or
# unittest case with the lines that follow it, then the log's end; the whole
# log would bury them, and a failed leg is seldom the last one
failures() { # LOG
    awk '/\*\*\*(Failed|Timeout|Exception)|^(FAIL|ERROR)[: ]|^FAILED: |CMake Error|error: |leg FAILED/ { left = 40 }
         left > 0 { print; left-- }' "$1" | head -n 400
    echo "# ... the end of the log:"
    tail -n 30 "$1"
}

run_every_test() { # [--strict]
    newcomer ./check "$@" > "$work/check.log" 2>&1 || {
        failures "$work/check.log"
        return 1
    }
    grep '^check: the .* leg passed in' "$work/check.log" # where CI's time goes
    if grep SKIPPED "$work/check.log"; then
        return 1
    fi
    grep -E "tests passed|^Result: |^(OK|Ran [0-9]+ tests)" "$work/check.log"
}

deb_installs_plays_and_purges() {
    # shellcheck disable=SC2016  # the script is the inner shell's to expand
    newcomer sh -ec '
        deb=$(sed -n "s/^package [^ ]* //p" build/deb/packages.txt)
        dpkg-deb --contents "$deb" | awk "{ print substr(\$NF, 2) }" | grep -v "/$" > /tmp/files
        apt-get install -y -q "$deb" > /dev/null
        echo 1 | kestrane > /tmp/game
        cmp -s /tmp/game tests/transcripts/win.txt || cmp -s /tmp/game tests/transcripts/loss.txt ||
            { echo "the installed game played no whole game"; exit 1; }
        apt-get install -y -q --no-install-recommends man-db > /dev/null
        man -w kestrane
        apt-get purge -y -q kestrane > /dev/null
        left=$(while read -r file; do [ ! -e "$file" ] || echo "$file"; done < /tmp/files)
        [ -z "$left" ] || { echo "purge left $left"; exit 1; }
        ! dpkg-query -W kestrane 2>/dev/null
    '
}

# Debian's own test of a package: installed, removed and purged in a
# minimal Debian of this release that piuparts makes, and checked for what it
# leaves behind; it needs nothing of the project's but tools/needs.
deb_passes_piuparts() {
    # shellcheck disable=SC2016  # the script is the inner shell's to expand
    newcomer bash -ec '
        source tools/provide.sh
        provide bare_machine piuparts
        deb=$(sed -n "s/^package [^ ]* //p" build/deb/packages.txt)
        piuparts --distribution="$0" "$deb" > /tmp/piuparts.log 2>&1 ||
            { tail -n 40 /tmp/piuparts.log; exit 1; }
        tail -n 1 /tmp/piuparts.log
    ' "$release"
}

step bare_debian_with_git make_bare_debian
step clone_the_project clone
step play_one_game_with_the_first_command play_one_game
step "pass_the_${alone}_leg_alone" run_every_test --strict "$alone"
step pass_every_leg_of_the_test_command_strictly run_every_test --strict
if $again; then
    step pass_it_again_in_the_same_tree run_every_test
fi
step deb_installs_plays_and_purges deb_installs_plays_and_purges
step deb_passes_piuparts deb_passes_piuparts
finish
