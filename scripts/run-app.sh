#!/usr/bin/env bash
# Builds the standalone application and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zelvo_install_packages
zelvo_configure -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=OFF
cmake --build "$ZELVO_BUILD" --parallel "$(zelvo_jobs)"

app="$(find "$ZELVO_BUILD" -type f -name 'ZELVO MORDAVEL' -perm -u+x -path '*Standalone*' | head -n 1)"
if [ -z "$app" ]; then
    echo "The standalone application is not part of the build yet: the engine libraries were built."
    exit 0
fi
exec "$app" "$@"
