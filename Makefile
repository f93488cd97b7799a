# DuzU2: the two set-up commands are `make demo` (the main job on the bundled demo acquisition)
# and `make test` (every test). Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DUZU2 = $(BUILD)/tools/duzu2

.PHONY: all deps configure build test demo bench sanitize clean python-install r-install

all: build

deps:
	bash scripts/install-deps.sh test r

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZU2_BUILD_TESTS=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Only what the demo needs: its packages, the duzu2 command, quiet steps.
demo:
	@bash scripts/install-deps.sh demo
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZU2_BUILD_TESTS=OFF $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target duzu2_cli > /dev/null
	@$(DUZU2) demo $(BUILD)/demo --force > /dev/null
	$(DUZU2) info $(BUILD)/demo
	$(DUZU2) export $(BUILD)/demo -o $(BUILD)/demo-export --force
	$(DUZU2) plot $(BUILD)/demo -o $(BUILD)/demo-export/demo.png --width 900 --height 700
	$(DUZU2) plot $(BUILD)/demo -o $(BUILD)/demo-export/demo-dad.png --width 900 --height 560 --dad-map
	@echo "demo export and pictures written to $(BUILD)/demo-export"

# The duzu2 Python package into Debian's Python (/usr/local/lib/python3.X/dist-packages).
python-install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZU2_BUILD_PYTHON=ON $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target duzu2_python_core
	cmake --install $(BUILD) --component python

# The duzu2 R package into R's site library (/usr/local/lib/R/site-library), offline, linked
# against this build's libduzu2_c; DUZU2_HOME=PREFIX links the library installed there instead.
r-install:
	bash scripts/install-deps.sh r
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target duzu2_c duzu2_cli
	$(if $(DUZU2_HOME),DUZU2_HOME=$(DUZU2_HOME),DUZU2_BUILD_DIR=$(abspath $(BUILD))) \
	  R CMD INSTALL --preclean --clean r/duzu2

bench:
	bash scripts/install-deps.sh bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDUZU2_BUILD_BENCH=ON -DDUZU2_BUILD_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/duzu2_bench
	@if command -v Rscript > /dev/null; then Rscript bench/r_bench.R --build $(BUILD)-bench; \
	else echo "bench: no R, so no figures of the R package (bash scripts/install-deps.sh bench r)"; fi
	/usr/bin/python3 bench/peaks_peer.py --truth $(BUILD)-bench/bench/duzu2_peaks_truth --seeds 20

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
