#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Signs the Windows file FILE (kestrane.exe, the MSI) in place with
# Authenticode, SHA-256, when ./release makes a signed release: then
# KESTRANE_SIGNING names its folder of mode 0700, which holds the PKCS#12
# file (certificate.p12) and its password (password, of mode 0600). Without
# it, whatever else the environment holds, it leaves FILE as it is, so that
# no build but a release's signs. The signing time is SOURCE_DATE_EPOCH's
# where that is set, so that a release signed twice with one certificate is
# the same bytes. osslsigncode reads the password from its file, never from
# a command line or an environment. The signature carries no
# timestamp, as no timestamp server can be reached from here, so it is
# valid only while the certificate is: osslsigncode's -ts URL adds one, and
# then two releases differ in the server's time and nonce, so compare them
# with their signatures removed (osslsigncode remove-signature).
set -euo pipefail
file=$1
[[ -n "${KESTRANE_SIGNING:-}" ]] || exit 0
when=()
[[ -z "${SOURCE_DATE_EPOCH:-}" ]] || when=(-time "$SOURCE_DATE_EPOCH")
signed=$(mktemp "$file.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode will not write over a file that exists
rm -f "$signed"
if ! osslsigncode sign -pkcs12 "$KESTRANE_SIGNING/certificate.p12" -readpass "$KESTRANE_SIGNING/password" \
    -h sha256 "${when[@]}" -n Kestrane -in "$file" -out "$signed" > /dev/null; then
    echo "authenticode: $file could not be signed with the release's PKCS#12 file" >&2
    exit 1
fi
cat "$signed" > "$file" # the file keeps its mode
