#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Lints every file of the tree in its language: each shell script (by its
# name or its first line) with shellcheck, following what it sources, and
# shfmt; each Python file with pyflakes and black; each C++ or C file with
# clang-format, on .clang-format; each JavaScript file with eslint, pinned by
# tests/lint/package-lock.json and installed under build/lint, on the rules
# of tests/lint/eslint.config.js. Each finding names its file. Exits 1 if
# any linter found anything. The formatters' options are here, as neither
# black nor shfmt reads them from a file of its own that the tree has.
set -euo pipefail
# the tree, from this script's folder as $0 names it: $(dirname) would
# drop a trailing newline
[[ $0 != */* ]] || cd -- "${0%/*}"
cd ..
source tools/provide.sh # $python

# The tree's files, without what is built or installed into it; a git clone
# or an unpacked source tarball alike.
files() {
    find . \( -path ./build -o -path ./.git -o -name node_modules \) -prune -o -type f -print |
        sed 's|^\./||' | LC_ALL=C sort
}
shells=() pythons=() scripts=() templates=() natives=()
while IFS= read -r file; do
    first=$(head -n 1 -- "$file" 2> /dev/null | tr -d '\0' || true)
    case $file in
        *.sh) shells+=("$file") ;;
        *.py) pythons+=("$file") ;;
        *.js) scripts+=("$file") ;;
        *.js.in) templates+=("$file") ;;
        *.cpp | *.hpp | *.c | *.h) natives+=("$file") ;;
        *)
            if [[ "$first" =~ ^#!.*/(env\ )?(ba)?sh$ || "$first" == "# shellcheck shell="* ]]; then
                shells+=("$file")
            elif [[ "$first" =~ ^#!.*python3?$ ]]; then
                pythons+=("$file")
            fi
            ;;
    esac
done < <(files)

status=0
echo "lint: shellcheck on ${#shells[@]} shell scripts" >&2
# Debian 12's shellcheck 0.9 takes a function that only a trap or a name
# made at run time calls (the legs of ./check, "leg_$leg") for unreachable
# code, SC2317, which 0.10 no longer does.
shellcheck --external-sources --exclude=SC2317 -- "${shells[@]}" || status=1
echo "lint: shfmt on ${#shells[@]} shell scripts" >&2
shfmt --diff --indent 4 --case-indent --space-redirects -- "${shells[@]}" || status=1
echo "lint: pyflakes and black on ${#pythons[@]} Python files" >&2
"$python" -m pyflakes "${pythons[@]}" || status=1
black --check --diff --quiet --line-length 120 -- "${pythons[@]}" || status=1
echo "lint: clang-format on ${#natives[@]} C++ and C files" >&2
clang-format --dry-run --Werror -- "${natives[@]}" || status=1

echo "lint: eslint on $((${#scripts[@]} + ${#templates[@]})) JavaScript files" >&2
npm_dir=build/lint
tools/npm_ci tests/lint "$npm_dir"
eslint=("$npm_dir/node_modules/.bin/eslint" --config tests/lint/eslint.config.js --max-warnings 0)
# a template's @NAME@ fields stand in a string or a list, which 0 fills alike
for template in "${templates[@]}"; do
    sed 's/@[A-Za-z_]*@/0/g' -- "$template" |
        NODE_PATH=$npm_dir/node_modules "${eslint[@]}" --stdin --stdin-filename "$template" || status=1
done
NODE_PATH=$npm_dir/node_modules "${eslint[@]}" -- "${scripts[@]}" || status=1

if ((status)); then
    echo "lint: FAILED: the findings above name their files" >&2
fi
exit $status
