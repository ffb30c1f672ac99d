#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Signs the Windows file FILE (kestrane.exe, the MSI) in place with
# Authenticode, SHA-256, when KESTRANE_AUTHENTICODE names a PKCS#12 file;
# KESTRANE_AUTHENTICODE_PASSWORD is its password, empty if it has none.
# Without the setting it leaves FILE as it is. The signing time is
# SOURCE_DATE_EPOCH's where that is set, so that a release signed twice with
# one certificate is the same bytes. The password reaches osslsigncode
# through a pipe, never a command line. The signature carries no
# timestamp, as no timestamp server can be reached from here, so it is
# valid only while the certificate is: osslsigncode's -ts URL adds one, and
# then two releases differ in the server's time and nonce, so compare them
# with their signatures removed (osslsigncode remove-signature).
set -euo pipefail
file=$1
[[ -n "${KESTRANE_AUTHENTICODE:-}" ]] || exit 0
when=()
[[ -z "${SOURCE_DATE_EPOCH:-}" ]] || when=(-time "$SOURCE_DATE_EPOCH")
signed=$(mktemp "$file.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode will not write over a file that exists
rm -f "$signed"
if ! printf %s "${KESTRANE_AUTHENTICODE_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$KESTRANE_AUTHENTICODE" -readpass /dev/stdin -h sha256 "${when[@]}" \
        -n Kestrane -in "$file" -out "$signed" > /dev/null; then
    echo "authenticode: $file could not be signed with the PKCS#12 file that KESTRANE_AUTHENTICODE names" >&2
    exit 1
fi
cat "$signed" > "$file" # the file keeps its mode
