#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated cell and the program with the
# simulated ports in its settings file; the simulator stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
. scripts/compiler-cache
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target oxtiva oxtiva-cellsim
links=$(mktemp -d)
# The simulated cell and the window's constants of that same cell come from sim/run-cell.args
# and sim/run-cell.ini (tests/run_cell_soak_test.cpp checks the window's oxygen content
# against the simulated sample with them): a small cell in real time, so that the program,
# which times the pump current on the wall clock, sees the cell the simulator models, the
# first step from air to 1E-4 atm ends within about two minutes and b falls by the
# sample's true 0.026 on the way.
sim_options=$(sed 's/#.*//' sim/run-cell.args)
# shellcheck disable=SC2086 # one option or value per word
coproc SIM { exec build/oxtiva-cellsim --smu-link "$links/smu" --dmm-link "$links/dmm" $sim_options; }
trap 'echo quit >&"${SIM[1]}" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; rm -rf "$links"' EXIT
read -r ready <&"${SIM[0]}"
[ "$ready" = "ready" ] || { echo "simulator did not start" >&2; exit 1; }
{
  printf '[2401_SourceMeter]\nComPort=%s\n\n[2000_MultiMeter]\nComPort=%s\n\n' "$links/smu" "$links/dmm"
  cat sim/run-cell.ini
} > build/oxtiva.ini
build/oxtiva
