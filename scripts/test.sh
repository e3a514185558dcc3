#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zelvo_install_packages
zelvo_configure
cmake --build "$ZELVO_BUILD" --parallel "$(zelvo_jobs)"
(cd "$ZELVO_BUILD" && ctest --output-on-failure --parallel "$(zelvo_jobs)" --timeout 900)

# The plug-ins in a real host (Ardour, headless): a session saved and reopened.
bash "$ZELVO_ROOT/scripts/host-check.sh"

# The readers of outside input, fuzzed for a bounded time.
bash "$ZELVO_ROOT/scripts/fuzz.sh"
