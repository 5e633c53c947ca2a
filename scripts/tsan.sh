#!/bin/sh
# The thread checks: every scenario under scenarios/, then one soak whose menu
# events reach the sink from the UI thread while the worker is mid-frame, all
# in the ThreadSanitizer build. Any report ends the run with exit 66.
#   scripts/tsan.sh BUILD_DIR        SOAK_FRAMES (100000), SOAK_SEED (1)
set -eu
build=${1:?usage: scripts/tsan.sh BUILD_DIR}
frames=${SOAK_FRAMES:-100000}
seed=${SOAK_SEED:-1}
cd "$(dirname "$0")/.."
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$build/sim/quorvane-sim" --quiet scenarios/*.toml
exec "$build/sim/quorvane-sim" --soak "$frames" --seed "$seed" --mid-frame-menus
