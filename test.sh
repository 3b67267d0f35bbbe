#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (tests labelled x11 get a real X
# server from xvfb-run; the others run offscreen).
#   ./test.sh            the default build, then a short fuzz smoke of every fuzz target
#                        ($QM_FUZZ_SMOKE seconds each, 15 by default; 0 skips it)
#   ./test.sh sanitize   the ASan+UBSan build
#   ./test.sh tsan       the ThreadSanitizer build (the suites its preset names)
#   ./test.sh fuzz [S]   every fuzz target for S seconds ($QM_FUZZ_SECONDS, 60 by default)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
preset="${1:-default}"
qm_install_packages
if [[ "$preset" == fuzz ]]; then
  exec scripts/fuzz.sh "${@:2}"
fi
qm_build "$preset"
rc=0
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --preset "$preset" -j "$(nproc)" || rc=$?
if [[ "$preset" == default && "${QM_FUZZ_SMOKE:-15}" != 0 ]]; then
  scripts/fuzz.sh "${QM_FUZZ_SMOKE:-15}" || rc=1
fi
exit $rc
