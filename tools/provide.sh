# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Sourced by ./play, ./check and CI: finds what a job needs that this machine
# lacks (from tools/needs), and installs it through apt-get, as root or
# through sudo. With KESTRANE_NO_INSTALL=1 it only reports what is missing.
# It talks on standard error, and apt-get never reads standard input, which
# belongs to the game.

# beside this file, as its path is given: $(dirname) would drop a trailing
# newline
needs_table=${BASH_SOURCE[0]%/*}/needs
[[ ${BASH_SOURCE[0]} == */* ]] || needs_table=needs
# This Debian's release, for a need of JOB@RANGE; testing and unstable,
# which have none, are newer than any.
debian_release=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
debian_release=${debian_release:-99}

# debian_within RANGE: this Debian's release is in RANGE, which is N (N and
# later), -M (up to M) or N-M
debian_within() {
    local low=${1%-*} high=
    [[ $1 != *-* ]] || high=${1#*-}
    ((debian_release >= ${low:-0} && debian_release <= ${high:-999}))
}

# The Python that Debian's python3-* packages install their modules for, and
# so the one the tests run on, whatever python3 comes first on the PATH
# (pyenv's, a venv's, conda's); elsewhere, that first one.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3

# jobs JOB...: the jobs named and, through +JOB lines, those they take in
jobs() {
    local wanted=" $* " before="" job need _
    while [[ "$wanted" != "$before" ]]; do
        before=$wanted
        while read -r job need _; do
            if [[ "$wanted" == *" $job "* && "$need" == +* && "$wanted" != *" ${need#+} "* ]]; then
                wanted+="${need#+} "
            fi
        done < "$needs_table"
    done
    local -a each
    read -ra each <<< "$wanted"
    echo "${each[*]}"
}

# needs JOB...: "need package" for each need of the jobs on this Debian
# release, a line each, in the order of tools/needs
needs() {
    local job need package wanted
    wanted=" $(jobs "$@") "
    while read -r job need package; do
        [[ -z "$job" || "$job" == \#* || "$need" == +* ]] && continue
        if [[ "$job" == *@* ]]; then
            debian_within "${job#*@}" || continue
            job=${job%@*}
        fi
        [[ "$wanted" != *" $job "* ]] || echo "$need $package"
    done < "$needs_table"
}

# missing JOB...: prints "need package" for each need of the jobs not met
# here, once, however many of the jobs list it
missing() {
    local need package
    local -A seen=()
    while read -r need package; do
        [[ -z "${seen[$need]:-}" ]] || continue
        seen[$need]=1
        if [[ "$need" == import:* ]]; then
            "$python" -c "import ${need#import:}" 2> /dev/null && continue
        elif [[ "$need" == /* ]]; then
            compgen -G "$need" > /dev/null && continue
        else
            command -v "$need" > /dev/null && continue
        fi
        echo "$need $package"
    done < <(needs "$@")
}

# packages JOB...: the Debian package of each need of the jobs, each once
packages() {
    needs "$@" | cut -d' ' -f2 | sort -u
}

# report WHO LACKS: says, for each "need package" line that missing printed,
# what is missing and which package brings it
report() {
    local who=$1 need package
    while read -r need package; do
        echo "$who: missing $need (Debian package $package)" >&2
    done <<< "$2"
}

# provide WHO JOB...: installs what the jobs lack, if it may; fails if
# something is still missing afterwards
provide() {
    local who=$1 lacks packages sudo=()
    shift
    lacks=$(missing "$@")
    [[ -z "$lacks" ]] && return 0
    packages=$(cut -d' ' -f2 <<< "$lacks" | sort -u | tr '\n' ' ')
    if [[ "${KESTRANE_NO_INSTALL:-}" == 1 ]] || ! command -v apt-get > /dev/null; then
        report "$who" "$lacks"
        return 1
    fi
    if ((EUID != 0)); then
        if ! command -v sudo > /dev/null; then
            report "$who" "$lacks"
            echo "$who: not root and no sudo, so these cannot be installed here" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "$who: this machine lacks $(cut -d' ' -f1 <<< "$lacks" | paste -sd' '), so it" \
        "installs the Debian packages ${packages% }" >&2
    local log arch
    log=$(mktemp)
    # a package of another architecture (libstdc++6:arm64) needs it enabled
    for arch in $(grep -o ':[a-z0-9]*' <<< "$packages" | tr -d : | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$arch" ||
            "${sudo[@]}" dpkg --add-architecture "$arch"
    done
    # shellcheck disable=SC2086  # one word a package
    if ! { "${sudo[@]}" apt-get update < /dev/null > "$log" 2>&1 &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends $packages < /dev/null >> "$log" 2>&1; }; then
        cat "$log" >&2
        echo "$who: apt-get could not install ${packages% }" >&2
    fi
    rm -f "$log"
    lacks=$(missing "$@")
    if [[ -n "$lacks" ]]; then
        report "$who" "$lacks"
        return 1
    fi
}
