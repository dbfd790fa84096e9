#!/usr/bin/env bash
# Checks that files compile on their own, as a build without batches compiles them: each
# source with the flags the build gives it, each header alone (syntax only). In a batch a
# file may use what the files before it included; alone, it has to include what it uses.
#   check-sources-alone.sh [--build <folder>]                     the files changed since the
#                                                                 merge base, the test support
#                                                                 and the fuzz targets
#   check-sources-alone.sh [--build <folder>] --all               every file of ours
#   check-sources-alone.sh [--build <folder>] --files <file>...   the files given
# The merge base is that of HEAD and QUORVELLE_CHECK_BASE (else "main", else
# "origin/main"); on that branch itself, HEAD's first parent, so that a merge is checked
# whole. Uncommitted and new files count as changed. The build folder (default ./build)
# must have been built: the commands come from its compile_commands.json, and the sources
# read the precompiled headers made there. QUORVELLE_JOBS compiles that many at once.
# Exits 1, naming them, when any file fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build"
mode=changed
files=()

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --all) mode=all; shift ;;
        --files) mode=given; shift; files=("$@"); break ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands: configure and build $build first" >&2; exit 2; }
jobs="${QUORVELLE_JOBS:-$(nproc)}"
ours=(quorvelle_engine quorvelle_effects Source tests bench)

# Always: the test support, which every test program and fuzzer links, and the fuzz
# targets, which the build itself never compiles.
always=(tests/support tests/fuzz)

changed_files() {
    local base="${QUORVELLE_CHECK_BASE:-}" mergeBase
    # A copy without its history (an unpacked archive) has no change to tell.
    if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        find "${always[@]}" -type f
        return
    fi

    if [ -z "$base" ]; then
        for candidate in main origin/main; do
            if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then base="$candidate"; break; fi
        done
    fi

    if [ -n "$base" ] && mergeBase="$(git merge-base HEAD "$base" 2>/dev/null)" \
         && [ "$mergeBase" != "$(git rev-parse HEAD)" ]; then
        :
    else
        mergeBase="$(git rev-parse -q --verify 'HEAD^1' || true)"
    fi

    if [ -n "$mergeBase" ]; then
        git diff --name-only --diff-filter=d "$mergeBase" -- "${ours[@]}"
    fi
    git ls-files --others --exclude-standard -- "${ours[@]}"
    git ls-files -- "${always[@]}"
}

case "$mode" in
    all) mapfile -t files < <(find "${ours[@]}" -type f) ;;
    changed) mapfile -t files < <(changed_files) ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for f in "${files[@]}"; do
    case "$f" in
        *.cpp | *.h)
            [ -f "$f" ] && realpath "$f" ;;
    esac
done | sort -u > "$work/files.txt"

if [ ! -s "$work/files.txt" ]; then
    echo "No sources to check."
    exit 0
fi

# The command of each file: a source's own entry in the compile commands, or inside a
# batch (a unity file that includes it) the batch's; a header's, and a source's that the
# build does not compile (a fuzz target), that of the entry whose source lies nearest to
# it in the tree. Each entry's command is cut before its " -o <object> -c <source>".
# CMake writes one field a line, with JSON's escapes for quotes and backslashes.
awk -v files="$work/files.txt" '
    function unescape(s) { gsub(/\\\\/, "\001", s); gsub(/\\"/, "\"", s); gsub(/\001/, "\\", s); return s }
    function folder(p) { sub(/\/[^\/]*$/, "", p); return p }
    /^  "directory": / { directory = unescape(substr($0, 17, length($0) - 18)) }
    /^  "command": /   { command = unescape(substr($0, 15, length($0) - 16)); sub(/ -o [^ ]+ -c [^ ]+$/, "", command) }
    /^  "file": / {
        line = $0
        sub(/,$/, "", line)
        source = unescape(substr(line, 12, length(line) - 12))
        n++
        commands[n] = "cd \047" directory "\047 && " command
        where[n] = folder(source)
        if (source ~ /\/Unity\/unity_[0-9]+_cxx\.cxx$/) {
            first = ""
            while ((getline line < source) > 0) {
                if (line ~ /^#include "/) {
                    member = substr(line, 11, length(line) - 11)
                    entryOf[member] = n
                    if (first == "") first = folder(member)
                }
            }
            close(source)
            where[n] = first
        } else {
            entryOf[source] = n
        }
    }
    END {
        while ((getline path < files) > 0) {
            header = path ~ /\.h$/
            entry = header ? 0 : entryOf[path] + 0
            if (entry == 0) {
                dir = folder(path)
                if (!(dir in nearest)) {
                    best = 1; bestLength = -1
                    for (i = 1; i <= n; ++i) {
                        probe = dir
                        while (length(probe) > bestLength && length(probe) > 1) {
                            if (index(where[i] "/", probe "/") == 1) { best = i; bestLength = length(probe); break }
                            probe = folder(probe)
                        }
                    }
                    nearest[dir] = best
                }
                entry = nearest[dir]
            }
            print path "\t" commands[entry] " -fsyntax-only " (header ? "-x c++ -" : "\047" path "\047")
        }
    }' "$commands" > "$work/commands.txt"

# One compile a line: the file, a tab and the command. A failure leaves the file's name
# and the compiler's messages in the work folder.
mkdir -p "$work/failed"
check_one() {
    local file="${1%%$'\t'*}" command="${1#*$'\t'}"
    local log
    log="$work/failed/$(printf '%s' "$file" | md5sum | cut -c1-16)"
    # A header is compiled from a line that includes it.
    if ! printf '#include "%s"\n' "$file" | bash -c "$command" > "$log" 2>&1; then
        { echo "$file"; cat "$log"; } > "$log.failed"
    fi
    rm -f "$log"
}
export -f check_one
export work
tr '\n' '\0' < "$work/commands.txt" | xargs -0 -P "$jobs" -n 1 bash -c 'check_one "$1"' check

count="$(wc -l < "$work/files.txt")"
failed=("$work"/failed/*.failed)

if [ ! -e "${failed[0]}" ]; then
    if [ "$count" -eq 1 ]; then echo "The file compiles on its own."; else echo "All $count files compile on their own."; fi
    exit 0
fi

for f in "${failed[@]}"; do
    sed -n '2,30p' "$f"
    echo
done
echo "Files that do not compile on their own (${#failed[@]} of $count; each must include what it uses):"
for f in "${failed[@]}"; do
    echo "  $(head -1 "$f" | sed "s|^$root/||")"
done
exit 1
