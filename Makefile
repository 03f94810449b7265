# The two commands of the README: `make test` and `make run`; `make bench`
# for the benchmarks. Each installs missing Debian packages first.
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell nproc)

.PHONY: deps configure build test test-web web-deps web-unit web-build web-e2e bench soak run install package clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test: deps web-deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@$(MAKE) --no-print-directory web-unit web-build
	@ctest --preset default -j $(CTEST_JOBS)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(CTEST_JOBS)
	@$(MAKE) --no-print-directory web-e2e

# The page (apps/desktop/web, built into apps/desktop/dist): its packages
# from the lock file, type check and vitest (the integration tests start
# the contract service, so it is built first), the page build, and the
# browser tests in Debian's chromium. The C++ build does not need the page.
WEB := apps/desktop/web
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD := 1

web-deps:
	@cd $(WEB) && npm ci --no-audit --no-fund --loglevel=error

web-unit:
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target fake-service drive_core_wasm
	@cd $(WEB) && npx tsc -p tsconfig.json --noEmit
	@cd $(WEB) && npx vitest run

# The page's three origins come from the C++ build's cache, and the chunker
# module is built into the page's generated sources first.
web-build:
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target drive_core_wasm
	@cd $(WEB) && npx vite build --logLevel warn

web-e2e: web-build
	@cmake --build --preset default -j $(JOBS) --target fake-service
	@cd $(WEB) && npx playwright test

test-web: deps web-deps web-unit web-build web-e2e

# `FILES_BENCH_LARGE=1 make bench` adds files_bench's run of 100,000 files.
bench: build web-deps web-build
	@scripts/bench build/default
	@node $(WEB)/bench/size.mjs
	@node $(WEB)/bench/choose-sync.mjs
	@node $(WEB)/bench/chunk-speed.mjs
	@node $(WEB)/bench/hash-memory.mjs
	@node $(WEB)/bench/events-parser.mjs
	@node $(WEB)/bench/first-paint.mjs
	@cmake --build --preset default -j $(JOBS) --target fake-service
	@node $(WEB)/bench/files-list.mjs
	@node $(WEB)/bench/pdf-first-page.mjs
	@node $(WEB)/bench/folder-changes.mjs
	@node $(WEB)/bench/long-poll.mjs
	@node $(WEB)/bench/sync-screen.mjs
	@node $(WEB)/bench/notification-push.mjs
	@node $(WEB)/bench/upload-speed.mjs

# The desktop program signed in against the contract service (scripts/run).
run: configure
	@cmake --build --preset default -j $(JOBS) --target ulo-drive fake-service
	@scripts/run

# The seeded sync model test over SEEDS seeds from FIRST; prints the
# failing ones.
SEEDS ?= 1000
FIRST ?= 1
soak: configure
	@cmake --build --preset default -j $(JOBS) --target drive_runner_tests
	@bash -o pipefail -c "SYNC_MODEL_SEEDS=$(SEEDS) SYNC_MODEL_FIRST_SEED=$(FIRST) \
		build/default/drive-core/runner/drive_runner_tests --gtest_filter='SyncModel.*' \
		| grep -E '^failing seed|^\[  (PASSED|FAILED) '"

# The program as a system installs it: `make install` (PREFIX, default
# /usr/local; DESTDIR is honoured) and the Debian package in
# build/default/package (`make package`).
PREFIX ?= /usr/local
install: build
	@cmake --install build/default --prefix $(PREFIX)

package: build
	@cd build/default && cpack -G DEB
	@ls build/default/package/*.deb

clean:
	rm -rf build
