# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: run test setup build install package fuzz tsan asan bench clean cloud-demo

run: setup build
	./$(BUILD)/zelkobd --simulate

test: setup build
	scripts/test $(BUILD)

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
