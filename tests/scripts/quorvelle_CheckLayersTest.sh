#!/usr/bin/env bash
# scripts/check-layers.sh on a small tree of its own: each include of a lower room that
# reaches a higher one is named with its file and line, however it is written, and the
# check fails; includes of the lower rooms, of the engine and of files that do not exist
# pass; a tree without such includes passes.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$tree"/Source/ui/{widgets,properties,mainwindow,edit/trackitems,transport} "$tree"/Source/{misc,commands}
touch "$tree"/Source/ui/mainwindow/MainWindow.h "$tree"/Source/ui/edit/trackitems/TrackItemComponent.h \
      "$tree"/Source/ui/transport/MasterVolume.h "$tree"/Source/misc/QuorvelleApp.h "$tree"/Source/misc/UIInteraction.h \
      "$tree"/Source/commands/QuorvelleCommandManager.h "$tree"/Source/ui/ColourScheme.h "$tree"/Source/ui/widgets/Plain.h

printf '%s\n' '#include "Plain.h"' '#include "../mainwindow/MainWindow.h"' '#include <ui/ColourScheme.h>' \
              '  #  include <misc/QuorvelleApp.h>' '#include <misc/UIInteraction.h>' > "$tree"/Source/ui/widgets/Plain.cpp
printf '%s\n' '#pragma once' '#include "edit/trackitems/TrackItemComponent.h"' '#include "ui/mainwindow/Missing.h"' \
              '#include <juce_core/juce_core.h>' > "$tree"/Source/ui/Drawing.h
printf '%s\n' '// #include is not written here' '#include <ui/transport/MasterVolume.h>' \
              '#include "../../commands/QuorvelleCommandManager.h"' > "$tree"/Source/ui/properties/Row.cpp
# A higher room may include anything.
printf '%s\n' '#include "../../misc/QuorvelleApp.h"' > "$tree"/Source/ui/mainwindow/MainWindow.cpp

output="$(bash "$check" "$tree")"
status=$?
expected="Source/ui/Drawing.h:2: includes Source/ui/edit/trackitems/TrackItemComponent.h
Source/ui/properties/Row.cpp:2: includes Source/ui/transport/MasterVolume.h
Source/ui/properties/Row.cpp:3: includes Source/commands/QuorvelleCommandManager.h
Source/ui/widgets/Plain.cpp:2: includes Source/ui/mainwindow/MainWindow.h
Source/ui/widgets/Plain.cpp:4: includes Source/misc/QuorvelleApp.h"

[ "$status" -eq 1 ] || fail "the check of a tree with upward includes ended with $status, not 1"
named="$(printf '%s\n' "$output" | sed -n 's/^\(.*: includes [^,]*\),.*/\1/p' | sort)"
[ "$named" = "$expected" ] || fail "the check named
$named
instead of
$expected"

rm "$tree"/Source/ui/Drawing.h "$tree"/Source/ui/properties/Row.cpp
printf '%s\n' '#include "Plain.h"' '#include <ui/ColourScheme.h>' > "$tree"/Source/ui/widgets/Plain.cpp
output="$(bash "$check" "$tree")"
status=$?
[ "$status" -eq 0 ] || fail "the check of a clean tree ended with $status: $output"

[ "$failures" -eq 0 ] && echo "check-layers.sh: all cases pass"
exit "$failures"
