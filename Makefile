# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# For the edit loop: `make check` (unit suites), `make lint` (linters), `make e2e` (the window).
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: run test check lint e2e setup build install package fuzz tsan asan bench clean cloud-demo

run: setup build
	./$(BUILD)/zelkobd --simulate

# Everything: unit suites, linters and the end-to-end scenarios.
test: setup build
	scripts/test $(BUILD)

# The unit suites in parallel: C++, the type check, vitest and the import rules.
check: setup build
	cd $(BUILD) && ctest -L unit -j $(JOBS) --output-on-failure

# clang-tidy on the C++ files changed against LINT_BASE (main by default), Biome, clang-format.
lint: setup build
	scripts/lint $(BUILD)

# The end-to-end scenarios against the real window, inside a private Xvfb display.
e2e: setup build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1920x1200x24" ctest -L e2e --output-on-failure --timeout 600

setup:
	scripts/setup

# The local catalog service with two demo users, and ZelkOBD (simulated vehicle) configured for it.
cloud-demo: setup build
	node tools/local-cloud/main.mjs --app ./$(BUILD)/zelkobd

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

# The programs, menu entry, icons, AppStream data and manual pages under $(PREFIX), staged
# under $(DESTDIR) when it is set.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, $(BUILD)/zelkobd_<version>_<arch>.deb.
package: setup build
	cd $(BUILD) && cpack

# Fuzzers are built with clang into their own tree and each runs for a bounded time.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZELK_FUZZ=ON -DZELK_WITH_SHELL=OFF -DBUILD_TESTING=OFF
	cmake --build build-fuzz
	scripts/fuzz build-fuzz

# The backend suites under ThreadSanitizer.
tsan: setup
	cmake -S . -B build-tsan -G Ninja -DZELK_TSAN=ON -DZELK_WITH_SHELL=OFF
	cmake --build build-tsan
	cd build-tsan && ctest --output-on-failure -L unit

# The backend suites under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: setup
	cmake -S . -B build-asan -G Ninja -DZELK_ASAN=ON -DZELK_WITH_SHELL=OFF
	cmake --build build-asan
	cd build-asan && ctest --output-on-failure -L unit

bench: setup build
	@echo "benchmarks are in $(BUILD)/ (see bench/README.md)"

clean:
	rm -rf $(BUILD) build-fuzz build-tsan build-asan
