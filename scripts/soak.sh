#!/bin/sh
# One long generated session in the simulated game, under the sanitizers of the
# given build: characters come and go, die, are stripped, looted and
# pickpocketed, loading screens and pauses with settings edits. Fails on a
# rejected console line, an unbalanced reader lock, a map that outgrows the
# characters allocated since the last loading screen or keeps a freed one, or
# any sanitizer report; or a character's own piece that leaves the world though
# the player took no spare of it, or more pieces of it given to the player than
# the character had.
#   scripts/soak.sh BUILD_DIR        SOAK_FRAMES (100000), SOAK_SEED (1)
set -eu
build=${1:?usage: scripts/soak.sh BUILD_DIR}
frames=${SOAK_FRAMES:-100000}
seed=${SOAK_SEED:-1}
exec "$build/sim/quorvane-sim" --soak "$frames" --seed "$seed"
