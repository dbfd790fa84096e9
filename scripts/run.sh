#!/usr/bin/env bash
# Builds Quorvelle and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target Quorvelle
exec ./build/Source/Quorvelle "$@"
