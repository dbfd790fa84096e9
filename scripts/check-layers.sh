#!/usr/bin/env bash
# Checks that the application's lowest rooms stand on nothing above them: the files at
# Source/ui itself (the look-and-feel, colour schemes, drawing helpers, common components,
# the preview manager), Source/ui/widgets and Source/ui/properties include nothing of the
# screens' rooms (Source/ui/mainwindow, edit, projects, settings, plugins, transport, midi,
# propertypanels, browser, render), of Source/commands or the application object
# (Source/misc/QuorvelleApp.h). Each include that does is named with its file and line,
# and the check fails.
#   check-layers.sh [the tree to check; by default the one this script is in]
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

higher='^Source/(ui/(mainwindow|edit|projects|settings|plugins|transport|midi|propertypanels|browser|render)/|commands/|misc/QuorvelleApp\.h$)'

# An include names a file beside the including one (quoted names only), or one below
# Source or the tree's top (the application's include folders); other names are the
# system's or the libraries'.
resolve() {
    local file="$1" kind="$2" name="$3" candidate
    local candidates=("Source/$name" "$name")

    if [ "$kind" = '"' ]; then
        candidates=("$(dirname "$file")/$name" "${candidates[@]}")
    fi

    for candidate in "${candidates[@]}"; do
        if [ -f "$candidate" ]; then
            realpath -m --relative-to="$root" "$candidate"
            return
        fi
    done
}

status=0
lower=()

while IFS= read -r -d '' file; do
    lower+=("$file")
done < <(find Source/ui -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0
         find Source/ui/widgets Source/ui/properties -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

for file in "${lower[@]}"; do
    while IFS= read -r entry; do
        line="${entry%%:*}"
        text="${entry#*:}"

        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]]; then
            target="$(resolve "$file" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")"

            if [[ -n $target && $target =~ $higher ]]; then
                echo "$file:$line: includes $target, a room above the widgets, property rows and look-and-feel"
                status=1
            fi
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if [ "$status" -eq 0 ]; then
    echo "The lowest rooms of the application include nothing above them (${#lower[@]} files)."
fi

exit "$status"
