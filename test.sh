#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (tests labelled x11 get a real X
# server from xvfb-run; the others run offscreen). Pass "sanitize" to use the ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
preset="${1:-default}"
qm_install_packages
qm_build "$preset"
exec xvfb-run -a -s "-screen 0 1600x1000x24" ctest --preset "$preset" -j "$(nproc)"
