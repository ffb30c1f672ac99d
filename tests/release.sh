#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Makes two releases of the last commit, with a throwaway key added to its
# KEYS, in two scratch clones, at different paths (the second with a blank
# and a letter beyond ASCII in it, and files older than the commit) and
# times, under different umasks, time zones and locales, with folders that
# list their files in different orders, both signed with Authenticode by a
# throwaway certificate and the first with the throwaway GnuPG key, under a
# sampler that watches it for the password; and checks that they are the
# same byte for byte and pass their own SHA256SUMS, build-info and bill of
# materials, that the signatures hold for those files and no others, that
# the package managers' manifests and the packagers' files hold, and that
# the source tarball plays with no git and makes the same release there;
# then that ./release refuses a tree with uncommitted changes, a
# certificate it cannot open, or a key that KEYS does not hold. Uncommitted
# work is not in the clones, so commit before trusting this test with a
# change.
set -euo pipefail
# the tree, from this script's folder as $0 names it: $(dirname) would
# drop a trailing newline
[[ $0 != */* ]] || cd -- "${0%/*}"
cd ..

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source tests/tap.sh
source tools/provide.sh # $python, $debian_release

first=$scratch/first
# another path, longer, with a blank and a letter beyond ASCII
second="$scratch/a second, lönger path/clone"
# a key of the test's own, in a keyring of its own, with no passphrase
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all; rm -rf "$scratch"' EXIT
gpg --batch --quiet --passphrase '' --quick-generate-key "Kestrane release test <test@kestrane.invalid>" \
    ed25519 sign never 2> "$scratch/gpg.log" || {
    cat "$scratch/gpg.log"
    exit 1
}
gpg --export > "$scratch/key.gpg"
fingerprint=$(gpg --with-colons --list-keys test@kestrane.invalid | awk -F: '$1 == "fpr" { print $10; exit }')
# the releases are of a commit whose KEYS holds the key, as the maintainer
# adds theirs
origin=$scratch/origin
git clone -q . "$origin"
(
    cd "$origin"
    echo "# $fingerprint  Kestrane release test <test@kestrane.invalid>" >> KEYS
    gpg --armor --export "$fingerprint" >> KEYS
    git -c user.name=test -c user.email=test@kestrane.invalid commit -q -m "Add the release test's key" KEYS
)
git clone -q "$origin" "$first"
# The second clone is seen through disorderfs, which lists each folder's
# entries in another order than the disk's, as another filesystem may.
git clone -q "$origin" "$scratch/second-on-disk"
# Its files are older than the commit, as in a tree that was checked out
# before the commit was made.
(cd "$scratch/second-on-disk" && git ls-files -z | xargs -0 touch --date=2020-01-01)
mkdir -p "$second"
disorderfs --shuffle-dirents=yes "$scratch/second-on-disk" "$second" > /dev/null
unmount() { fusermount -u "$second" 2> /dev/null || fusermount3 -u "$second" 2> /dev/null || umount "$second"; }
trap 'gpgconf --kill all; unmount; rm -rf "$scratch"' EXIT
# a code-signing certificate of a CA of the test's own, in a PKCS#12 file
# with a password, which reaches ./release through its environment or a file
authenticode=$scratch/authenticode
mkdir -m 700 "$authenticode"
(
    cd "$authenticode"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
        -subj "/CN=Kestrane release test CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Kestrane release test"
    printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning \
        > signer.ext
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
        -extfile signer.ext -out signer.pem
    KESTRANE_AUTHENTICODE_PASSWORD="a test's password" openssl pkcs12 -export -inkey signer.key \
        -in signer.pem -certfile ca.pem -out "signer with blanks.p12" -passout env:KESTRANE_AUTHENTICODE_PASSWORD
) > "$scratch/openssl.log" 2>&1 || {
    cat "$scratch/openssl.log"
    exit 1
}
export KESTRANE_AUTHENTICODE="$authenticode/signer with blanks.p12" KESTRANE_AUTHENTICODE_PASSWORD="a test's password"
printf %s "$KESTRANE_AUTHENTICODE_PASSWORD" > "$authenticode/password"
# The two at once, each in its own clone: much of a release is one
# processor's work (configuring, packing), so two share a machine well. The
# first reads the password from a file the maintainer names, the second
# from its environment. The first runs under a sampler, which watches it and
# all it starts for the password, with a TMPDIR of its own, which must hold
# no file of the release's when it ends.
sampler=$PWD/tests/secrets_sampler.py
mkdir "$scratch/tmp"
(unset KESTRANE_AUTHENTICODE_PASSWORD && export TMPDIR=$scratch/tmp && cd "$first" && umask 077 &&
    TZ=Pacific/Kiritimati LANG=C.UTF-8 \
        KESTRANE_SIGNING_KEY=test@kestrane.invalid KESTRANE_AUTHENTICODE_PASSWORD_FILE="$authenticode/password" \
        "$python" "$sampler" "$authenticode/password" "$scratch/sampled" -- ./release) > "$scratch/first.log" 2>&1 &
releases=([$!]=first)
(cd "$second" && umask 002 && TZ=America/Los_Angeles LANG=C ./release) > "$scratch/second.log" 2>&1 &
releases[$!]=second
made=true
for pid in "${!releases[@]}"; do
    if ! wait "$pid"; then
        cat "$scratch/${releases[pid]}.log"
        made=false
    fi
done
$made || exit 1

problem=""
# the GnuPG signatures, and the PKGBUILD that names them, are the files
# that differ in the signed release
names=$( (
    cd "$first/build/release" && ls
    cd "$second/build/release" && ls
) | grep -v '\.asc$' | grep -vx PKGBUILD | sort -u)
for name in $names; do
    a=$first/build/release/$name b=$second/build/release/$name
    if ! cmp -s "$a" "$b"; then
        problem+=$'\n'"  $name differs"
        if [[ -e "$a" && -e "$b" ]] && command -v diffoscope > /dev/null; then
            problem+=$'\n'"$(diffoscope --text - "$a" "$b" 2>&1 | head -n 100 || true)"
        fi
    fi
done
result two_releases_of_one_commit_are_identical "$problem"

# what CPack recorded for each of the release's presets, each file once and
# named for its version and architecture (an RPM's with its release, 1, too),
# and the source
problem=""
version=$(sed -n 's/^version //p' "$first/build/deb/packages.txt")
wanted=$( (
    cat "$first"/build/*/packages.txt | sed -n 's|^package [^ ]* .*/||p'
    echo "kestrane-$version.tar.gz"
    echo "kestrane-$version.cdx.json"
    echo "kestrane-$version-winget.zip"
    echo kestrane.json
    echo "kestrane-$version.buildinfo"
) | LC_ALL=C sort | paste -sd' ')
while read -r _ architecture file; do
    [[ "$(basename "$file")" =~ ^kestrane[-_]${version}[-_](1\.|Linux-)?${architecture}\. ]] ||
        problem+="$(basename "$file") is not named for $version and $architecture; "
done < <(grep -h '^package ' "$first"/build/*/packages.txt)
listed=$(cut -d' ' -f3 "$first/build/release/SHA256SUMS" | paste -sd' ')
[[ -n "$wanted" && "$listed" == "$wanted" ]] || problem+="SHA256SUMS lists '$listed', not '$wanted'"
(cd "$first/build/release" && sha256sum --check --quiet SHA256SUMS) || problem+="sha256sum --check failed"
# the build-info names each package of the release's tools as installed
buildinfo=$first/build/release/kestrane-$version.buildinfo
while read -r package; do
    # a tool that this machine has from elsewhere is no Debian package
    [[ "$(dpkg-query --show --showformat='${db:Status-Abbrev}' "$package" 2> /dev/null)" == ii* ]] || continue
    [[ $package == *:* ]] || package+=:$(dpkg-query --show --showformat='${Architecture}' "$package")
    grep -qxF " $package (= $(dpkg-query --show --showformat='${Version}' "$package"))" \
        <(sed 's/,$//' "$buildinfo") || problem+="the build-info does not name $package as installed; "
done < <(packages release)
grep -qx "Commit: $(git -C "$first" rev-parse HEAD)" "$buildinfo" || problem+="the build-info names another commit; "
result release_lists_its_artifacts_with_checksums "$problem"

# the README's downloads name every file of the release, and no other; a
# row "in a release built on Debian N" only where this Debian is N, and one
# "... on Debian N or later" where it is N or later, as debian_within reads
# a range of tools/artifacts
downloads_made_here() {
    local line range
    while IFS= read -r line; do
        if [[ $line =~ in\ a\ release\ built\ on\ Debian\ ([0-9]+)(\ or\ later)? ]]; then
            range=${BASH_REMATCH[1]} # N or later, or else N alone
            [[ -n ${BASH_REMATCH[2]} ]] || range+=-${BASH_REMATCH[1]}
            debian_within "$range" || continue
        fi
        printf '%s\n' "$line"
    done < <(sed -n '/^### Downloads$/,/^### /p' README.md)
}
problem=""
# shellcheck disable=SC2016 # the backquotes are the README's own
named=$(downloads_made_here | grep -o '`[^`]*`' | tr -d '`' |
    grep -E '^(kestrane|SHA256SUMS|signing-key|PKGBUILD)' | sed "s/1\.0\.0/$version/g" | LC_ALL=C sort | paste -sd' ')
made=$(find "$first/build/release" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd' ')
[[ -n "$made" && "$named" == "$made" ]] || problem+="the README's downloads name '$named'; the release holds '$made'"
result readme_names_every_file_of_the_release "$problem"

# the sums and the source tarball, each signed, as uscan checks a tarball
problem=""
for signed in SHA256SUMS "kestrane-$version.tar.gz"; do
    file=$first/build/release/$signed
    gpgv --keyring "$scratch/key.gpg" "$file.asc" "$file" 2> "$scratch/gpgv.log" ||
        problem+="gpgv refused the signature of $signed: $(cat "$scratch/gpgv.log"); "
    cp "$file" "$scratch/changed-file"
    printf 'x' | dd of="$scratch/changed-file" bs=1 seek=100 conv=notrunc status=none # one byte changed
    ! gpgv --keyring "$scratch/key.gpg" "$file.asc" "$scratch/changed-file" 2> /dev/null ||
        problem+="gpgv took the signature of $signed for a changed copy; "
    [[ ! -e "$second/build/release/$signed.asc" ]] || problem+="the release without a key signs $signed; "
done
grep -q "this release is UNSIGNED" "$scratch/second.log" ||
    problem+="the release without a key does not say it is unsigned; "
# the key it signed with is in the release, which checks in an empty home
# with the README's commands, and the unsigned release carries none
cmp -s <(gpg --armor --export "$fingerprint") "$first/build/release/signing-key.asc" ||
    problem+="the release does not carry its key as signing-key.asc; "
[[ ! -e "$second/build/release/signing-key.asc" ]] || problem+="the unsigned release carries a key; "
(
    cd "$first/build/release"
    export GNUPGHOME=$scratch/empty-home
    mkdir -m 700 "$GNUPGHOME"
    gpg --import signing-key.asc
    gpg --verify SHA256SUMS.asc SHA256SUMS && sha256sum -c SHA256SUMS
) > "$scratch/verify-readme.log" 2>&1 || problem+="the README's check fails: $(tail -n 20 "$scratch/verify-readme.log")"
result release_is_signed_with_the_key_it_is_given_and_says_so_without "$problem"

# the password in no process but the one that signs, and nothing that the
# release started still running after it
problem=$(cat "$scratch/sampled")
left=$(find "$scratch/tmp" -mindepth 1 -maxdepth 1 -name 'kestrane-release.*')
[[ -z "$left" ]] || problem+="the password's folder is left behind: $left"
result release_keeps_the_password_to_the_signing_and_leaves_nothing_running "$problem"

# Authenticode: both files verify against the test's CA and a changed copy
# does not; the exe without its signature is the unsigned one, as installed
# from the build without the setting; the zip and the MSI play and install
# under Wine; the password is in no log.
problem=""
release=$first/build/release
mkdir "$scratch/signed"
"$python" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract("kestrane.exe", sys.argv[2])' \
    "$release/kestrane-$version-win64.zip" "$scratch/signed"
for file in "$scratch/signed/kestrane.exe" "$release/kestrane-$version-win64.msi"; do
    osslsigncode verify -CAfile "$authenticode/ca.pem" -in "$file" > "$scratch/verify.log" 2>&1 ||
        problem+="$(basename "$file") does not verify: $(tail -n 5 "$scratch/verify.log"); "
    grep -q "Kestrane release test" "$scratch/verify.log" || problem+="$(basename "$file") names no signer; "
    cp "$file" "$scratch/changed-file"
    size=$(stat -c %s "$file")
    printf '\xff' | dd of="$scratch/changed-file" bs=1 seek=$((size / 3)) conv=notrunc status=none
    ! osslsigncode verify -CAfile "$authenticode/ca.pem" -in "$scratch/changed-file" > /dev/null 2>&1 ||
        problem+="a copy of $(basename "$file") one byte off verifies; "
done
osslsigncode remove-signature -in "$scratch/signed/kestrane.exe" -out "$scratch/signed/removed.exe" > /dev/null
# a build outside ./release signs nothing, whatever its environment holds
cmake --install "$first/build/zip" --prefix "$scratch/unsigned" > /dev/null
cmp -s "$scratch/signed/removed.exe" "$scratch/unsigned/kestrane.exe" ||
    problem+="kestrane.exe without its signature is not what an install with the settings makes; "
"$python" tests/packages.py zip "$first/build/zip" msi "$first/build/zip" > "$scratch/windows.log" 2>&1 ||
    problem+="the signed zip and MSI fail their checks: $(tail -n 30 "$scratch/windows.log"); "
! grep -rqF -- "$KESTRANE_AUTHENTICODE_PASSWORD" "$scratch/first.log" "$scratch/second.log" "$release" ||
    problem+="the password is in a log or the release; "
grep -q "kestrane.exe and the MSI are signed with Authenticode" "$scratch/first.log" ||
    problem+="the release does not say that its Windows files are signed"
result release_signs_windows_files_with_the_certificate_it_is_given "$problem"

# the bill of materials: valid CycloneDX, by CycloneDX's own validator, and
# true to the files it lists and to their notices
problem=""
npm_dir=build/sbom-validator
tools/npm_ci tests/sbom "$npm_dir" 2> "$scratch/npm.log" ||
    problem+="npm could not install the validator: $(tail -n 20 "$scratch/npm.log"); "
NODE_PATH=$npm_dir/node_modules node tests/sbom/validate.js "$release/kestrane-$version.cdx.json" \
    > "$scratch/validate.log" 2>&1 || problem+="$(cat "$scratch/validate.log"); "
"$python" tests/sbom_matches_release.py "$release" > "$scratch/bom.log" 2>&1 || problem+="$(cat "$scratch/bom.log")"
result release_lists_each_file_and_what_it_embeds_in_a_valid_bill_of_materials "$problem"

# winget's and Scoop's manifests: valid against those projects' schemas, true
# to the release's files, and installed as each manager installs, under Wine
problem=""
"$python" tests/package_managers_test.py "$first/build/release" "$first/build/zip" > "$scratch/managers.log" 2>&1 ||
    problem="$(tail -n 60 "$scratch/managers.log")"
result package_managers_manifests_are_valid_true_to_the_release_and_install "$problem"

# a distribution's packager's own tools on the signed release: Debian's
# uscan with the watch file, Arch's makepkg and pacman with the PKGBUILD
problem=""
gpg --armor --export > "$scratch/key.asc"
"$python" tests/packagers.py "$first/build/release" "$scratch/key.asc" > "$scratch/packagers.log" 2>&1 ||
    problem="$(tail -n 60 "$scratch/packagers.log")"
result packagers_fetch_check_and_build_the_signed_source "$problem"

# the commit's files under kestrane-VERSION/, and the first command plays there
problem=""
source=$first/build/release/kestrane-$version.tar.gz
wanted=$( (
    git -C "$first" ls-files
    echo .commit
) | sed "s|^|kestrane-$version/|" | sort)
packed=$(tar -tzf "$source" | grep -v '/$' | sort)
[[ "$packed" == "$wanted" ]] || problem+="the source tarball holds other files than the commit's: $(
    diff <(echo "$wanted") <(echo "$packed") | head -n 20
); "
mkdir "$scratch/unpacked"
tar -xzf "$source" -C "$scratch/unpacked"
echo 3 | "$scratch/unpacked/kestrane-$version/play" > "$scratch/played.txt" 2> "$scratch/play.log" ||
    problem+="./play failed: $(tail -n 20 "$scratch/play.log"); "
cmp -s "$scratch/played.txt" tests/transcripts/win.txt || cmp -s "$scratch/played.txt" tests/transcripts/loss.txt ||
    problem+="./play played no whole game: $(cat "$scratch/played.txt")"
(cd "$scratch/unpacked/kestrane-$version" && ./check --no-install release) > "$scratch/check.log" 2>&1 &&
    grep -q "release leg was SKIPPED" "$scratch/check.log" ||
    problem+="./check there did not skip the release leg: $(tail -n 20 "$scratch/check.log")"
result source_tarball_holds_the_commit_and_plays_without_git "$problem"

# and makes the same release there, with no git, as the clone did
problem=""
(cd "$scratch/unpacked/kestrane-$version" && ./release) > "$scratch/unpacked.log" 2>&1 ||
    problem="./release failed there: $(tail -n 30 "$scratch/unpacked.log")"
rebuilt=$scratch/unpacked/kestrane-$version/build/release
[[ -n "$problem" ]] || cmp -s "$rebuilt/SHA256SUMS" "$second/build/release/SHA256SUMS" ||
    problem="its SHA256SUMS differs from the clone's: $(diff "$rebuilt/SHA256SUMS" "$second/build/release/SHA256SUMS")"
result source_tarball_rebuilds_the_same_release_without_git "$problem"

changed=$scratch/changed
git clone -q . "$changed"
# refused: a certificate that cannot be read, or that its password does not
# open, each with a sentence that says so, and nothing built
problem=""
refused() { # SAYS, then the settings: ./release refuses with SAYS
    local says=$1
    shift
    if (cd "$changed" && env "$@" ./release) > "$scratch/refused.log" 2>&1; then
        problem+="it made a release with $*; "
    elif ! grep -q -- "$says" "$scratch/refused.log"; then
        problem+="with $*, it did not say '$says': $(cat "$scratch/refused.log"); "
    elif [[ -e "$changed/build" ]]; then
        problem+="with $*, it built something before it refused; "
    fi
}
refused "no file that can be read" KESTRANE_AUTHENTICODE="$authenticode/none.p12"
refused "no PKCS#12 file that its password opens" KESTRANE_AUTHENTICODE_PASSWORD=wrong
refused "no PKCS#12 file that its password opens" \
    KESTRANE_AUTHENTICODE="$authenticode/ca.pem" KESTRANE_AUTHENTICODE_PASSWORD=
result release_refuses_a_certificate_it_cannot_open "$problem"

# a key that the tree's KEYS does not hold, before anything is built
problem=""
refused "the key $fingerprint is not in KEYS" KESTRANE_SIGNING_KEY=test@kestrane.invalid
result release_refuses_a_key_that_keys_does_not_hold "$problem"

echo "a change" >> "$changed/README.md"
problem=""
if (cd "$changed" && env -u KESTRANE_AUTHENTICODE ./release) > "$scratch/changed.log" 2>&1; then
    problem="it made a release"
elif ! grep -q "uncommitted changes" "$scratch/changed.log"; then
    problem="it gave no clear message: $(cat "$scratch/changed.log")"
elif [[ -e "$changed/build" ]]; then
    problem="it built something before it refused"
fi
# and it said before then that its Windows files would be unsigned
grep -q "kestrane.exe and the MSI will be UNSIGNED" "$scratch/changed.log" ||
    problem+="; it did not say, without a certificate, that the Windows files would be unsigned"
result release_refuses_a_changed_tree "$problem"

finish
