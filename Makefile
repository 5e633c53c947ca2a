# Front door. `make run` and `make test` each work alone on a fresh machine.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE := build/native-debug
RELEASE := build/native-release
WINDOWS := build/windows
TSAN := build/native-tsan
SIM := $(NATIVE)/sim/quorvane-sim

.PHONY: all setup native release windows package run sim test e2e bench fuzz soak tsan clean

all: native windows

setup:
	@./scripts/setup.sh

native: setup
	@cmake --preset native-debug >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

release: setup
	@cmake --preset native-release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

windows: setup
	@cmake --preset windows >/dev/null
	@cmake --build $(WINDOWS) -j $(JOBS)

package: windows
	@./scripts/package.sh $(WINDOWS)/src/Quorvane.dll package/Quorvane.ini dist/Quorvane.zip

# Builds the mod archive, then plays the default scenario in the simulated game.
run: native package
	@$(SIM) scenarios/default.toml

# The simulator of the native build with ARGS: make sim ARGS="scenarios/default.toml"
# (the program is build/native-debug/sim/quorvane-sim; ARGS=--help lists its options).
sim: native
	@$(SIM) $(ARGS)

# Both builds, then every suite: unit tests, scenarios, and the DLL under Wine.
test: native windows
	@ctest --test-dir $(NATIVE) -j $(JOBS) --output-on-failure

e2e: native windows
	@./scripts/e2e.sh

bench: release package
	@./scripts/bench.sh $(RELEASE)

fuzz: setup
	@./scripts/fuzz.sh

soak: native
	@./scripts/soak.sh $(NATIVE)

# The core, the sim and the runner under ThreadSanitizer: every scenario, then the soak with menu
# events delivered while the worker is mid-frame.
tsan: setup
	@cmake --preset native-tsan >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target quorvane-sim
	@./scripts/tsan.sh $(TSAN)

clean:
	rm -rf build dist
