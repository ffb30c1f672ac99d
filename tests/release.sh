#!/usr/bin/env bash
# Makes two releases of the last commit in two scratch clones, at different
# paths and times, under different umasks, time zones and locales, with
# folders that list their files in different orders, the first
# signed with a throwaway key, and checks that they are the same byte for byte
# and pass their own SHA256SUMS, that the signature holds for those sums and
# no others, and that the source tarball plays with no git; then that
# ./release refuses a tree with uncommitted changes. Uncommitted work is not
# in the clones, so commit before trusting this test with a change.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source tests/report.sh

first=$scratch/first
# another path, longer; without blanks, which rpmbuild refuses
second="$scratch/a-second,longer-path/clone"
git clone -q . "$first"
# The second clone is seen through disorderfs, which lists each folder's
# entries in another order than the disk's, as another filesystem may.
git clone -q . "$scratch/second-on-disk"
mkdir -p "$second"
disorderfs --shuffle-dirents=yes "$scratch/second-on-disk" "$second" > /dev/null
unmount() { fusermount -u "$second" 2> /dev/null || fusermount3 -u "$second" 2> /dev/null || umount "$second"; }
trap 'unmount; rm -rf "$scratch"' EXIT
# a key of the test's own, in a keyring of its own, with no passphrase
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all; unmount; rm -rf "$scratch"' EXIT
gpg --batch --quiet --passphrase '' --quick-generate-key "Kestrane release test <test@kestrane.invalid>" \
    ed25519 sign never 2> "$scratch/gpg.log" || { cat "$scratch/gpg.log"; exit 1; }
gpg --export > "$scratch/key.gpg"
(cd "$first" && umask 077 && TZ=Pacific/Kiritimati LANG=C.UTF-8 KESTRANE_SIGNING_KEY=test@kestrane.invalid \
    ./release) > "$scratch/first.log" 2>&1 || { cat "$scratch/first.log"; exit 1; }
(cd "$second" && umask 002 && TZ=America/Los_Angeles LANG=C ./release) > "$scratch/second.log" 2>&1 ||
    { cat "$scratch/second.log"; exit 1; }

problem=""
# the signature is the one file that only the signed release has
names=$( (cd "$first/build/release" && ls; cd "$second/build/release" && ls) | grep -vx SHA256SUMS.asc | sort -u)
for name in $names; do
    a=$first/build/release/$name b=$second/build/release/$name
    if ! cmp -s "$a" "$b"; then
        problem+=$'\n'"  $name differs"
        if [[ -e "$a" && -e "$b" ]] && command -v diffoscope >/dev/null; then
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
wanted=$( (cat "$first"/build/*/packages.txt | sed -n 's|^package [^ ]* .*/||p'
           echo "kestrane-$version.tar.gz") | LC_ALL=C sort | paste -sd' ')
while read -r _ architecture file; do
    [[ "$(basename "$file")" =~ ^kestrane[-_]${version}[-_](1\.|Linux-)?${architecture}\. ]] ||
        problem+="$(basename "$file") is not named for $version and $architecture; "
done < <(grep -h '^package ' "$first"/build/*/packages.txt)
listed=$(cut -d' ' -f3 "$first/build/release/SHA256SUMS" | paste -sd' ')
[[ -n "$wanted" && "$listed" == "$wanted" ]] || problem+="SHA256SUMS lists '$listed', not '$wanted'"
(cd "$first/build/release" && sha256sum --check --quiet SHA256SUMS) || problem+="sha256sum --check failed"
result release_lists_its_artifacts_with_checksums "$problem"

problem=""
sums=$first/build/release/SHA256SUMS
gpgv --keyring "$scratch/key.gpg" "$sums.asc" "$sums" 2> "$scratch/gpgv.log" ||
    problem+="gpgv refused the signature: $(cat "$scratch/gpgv.log"); "
sed '1s/^./x/' "$sums" > "$scratch/SHA256SUMS"  # one byte changed
! gpgv --keyring "$scratch/key.gpg" "$sums.asc" "$scratch/SHA256SUMS" 2> /dev/null ||
    problem+="gpgv took the signature for changed sums; "
[[ ! -e "$second/build/release/SHA256SUMS.asc" ]] || problem+="the release without a key is signed; "
grep -q "UNSIGNED" "$scratch/second.log" || problem+="the release without a key does not say it is unsigned"
result release_is_signed_with_the_key_it_is_given_and_says_so_without "$problem"

# the commit's files under kestrane-VERSION/, and the first command plays there
problem=""
source=$first/build/release/kestrane-$version.tar.gz
wanted=$(git -C "$first" ls-files | sed "s|^|kestrane-$version/|" | sort)
packed=$(tar -tzf "$source" | grep -v '/$' | sort)
[[ "$packed" == "$wanted" ]] || problem+="the source tarball holds other files than the commit's: $(
    diff <(echo "$wanted") <(echo "$packed") | head -n 20); "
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

changed=$scratch/changed
git clone -q . "$changed"
echo "a change" >> "$changed/README.md"
problem=""
if (cd "$changed" && ./release) > "$scratch/changed.log" 2>&1; then
    problem="it made a release"
elif ! grep -q "uncommitted changes" "$scratch/changed.log"; then
    problem="it gave no clear message: $(cat "$scratch/changed.log")"
elif [[ -e "$changed/build" ]]; then
    problem="it built something before it refused"
fi
result release_refuses_a_changed_tree "$problem"

finish
