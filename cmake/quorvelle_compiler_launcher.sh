#!/bin/sh
# Runs one compile through ccache (the first argument names it). A precompiled header is
# always compiled from nothing: GCC would otherwise read the old one beside it, and ccache
# would make that old file part of the new one's cache key, so that every rebuild of the
# header (after any change to a target's flags file) missed the cache, and with it every
# object compiled against the header.
cache="$1"
shift
# The cache key holds neither the build folder nor the clone's location, so that every
# build folder and clone shares the objects, also when the build is started with
# "cmake --build" rather than the build script (which sets the same).
: "${CCACHE_NOHASHDIR:=true}"
: "${CCACHE_BASEDIR:=$(cd "$(dirname "$0")/.." && pwd)}"
: "${CCACHE_SLOPPINESS:=pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_NOHASHDIR CCACHE_BASEDIR CCACHE_SLOPPINESS
previous=""
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        case "$argument" in
            *.gch) rm -f "$argument" ;;
        esac
    fi
    previous="$argument"
done
exec "$cache" "$@"
