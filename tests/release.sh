#!/usr/bin/env bash
# Makes two releases of the last commit in two scratch clones, at different
# paths and times, under different umasks, time zones and locales, and checks
# that they are the same byte for byte and pass their own SHA256SUMS; then that
# ./release refuses a tree with uncommitted changes. Uncommitted work is not
# in the clones, so commit before trusting this test with a change.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source tests/report.sh

first=$scratch/first
second="$scratch/a second, longer path/clone"
git clone -q . "$first"
git clone -q . "$second"
(cd "$first" && umask 077 && TZ=Pacific/Kiritimati LANG=C.UTF-8 ./release) > "$scratch/first.log" 2>&1 ||
    { cat "$scratch/first.log"; exit 1; }
(cd "$second" && umask 002 && TZ=America/Los_Angeles LANG=C ./release) > "$scratch/second.log" 2>&1 ||
    { cat "$scratch/second.log"; exit 1; }

problem=""
names=$( (cd "$first/build/release" && ls; cd "$second/build/release" && ls) | sort -u)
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
# named for its version and architecture
problem=""
version=$(sed -n 's/^version //p' "$first/build/deb/packages.txt")
wanted=$(cat "$first"/build/*/packages.txt | sed -n 's|^package [^ ]* .*/||p' | sort | paste -sd' ')
while read -r _ architecture file; do
    [[ "$(basename "$file")" =~ ^kestrane[-_]${version}[-_](Linux-)?${architecture}\. ]] ||
        problem+="$(basename "$file") is not named for $version and $architecture; "
done < <(grep -h '^package ' "$first"/build/*/packages.txt)
listed=$(cut -d' ' -f3 "$first/build/release/SHA256SUMS" | paste -sd' ')
[[ -n "$wanted" && "$listed" == "$wanted" ]] || problem+="SHA256SUMS lists '$listed', not '$wanted'"
(cd "$first/build/release" && sha256sum --check --quiet SHA256SUMS) || problem+="sha256sum --check failed"
result release_lists_its_artifacts_with_checksums "$problem"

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
