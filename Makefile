# The two commands of the README: `make test` and `make run`; `make bench`
# for the benchmarks. Each installs missing Debian packages first.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)

.PHONY: deps configure build test test-default test-asan bench soak clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@ctest --preset default -j $(CTEST_JOBS)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(CTEST_JOBS)

# `FILES_BENCH_LARGE=1 make bench` adds files_bench's run of 100,000 files.
bench: build
	@scripts/bench build/default

# The seeded sync model test over SEEDS seeds from FIRST; prints the
# failing ones.
SEEDS ?= 1000
FIRST ?= 1
soak: configure
	@cmake --build --preset default -j $(JOBS) --target drive_runner_tests
	@bash -o pipefail -c "SYNC_MODEL_SEEDS=$(SEEDS) SYNC_MODEL_FIRST_SEED=$(FIRST) \
		build/default/drive-core/runner/drive_runner_tests --gtest_filter='SyncModel.*' \
		| grep -E '^failing seed|^\[  (PASSED|FAILED) '"

clean:
	rm -rf build
