# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo

# The compiler cache finds its entries from any clone of the repository, not only this one.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

SANITIZE_DIR ?= build-sanitize
TIDY_JOBS ?= 2
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300

.PHONY: run test build deps configure bench clean sanitize fuzz package install tidy

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/brontail

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

# A .deb of the program with its desktop entry and icons (in BUILD_DIR).
package: build
	cmake --build $(BUILD_DIR) --target package

# Installs into PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: build
	./$(BUILD_DIR)/brontail_bench
	bash bench/compare.sh

# clang-tidy with the checks of .clang-tidy over every source file in src/, from the build
# folder's compile commands; any finding fails the run. Not part of `make test`.
tidy: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	cmake --build $(BUILD_DIR) --target brontail_core_autogen brontail_ui_autogen
	run-clang-tidy-14 -p $(BUILD_DIR) -j $(TIDY_JOBS) -quiet '^$(CURDIR)/src/'

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (Debug, -O1, its own
# build folder); the first finding fails the run. libvips' run-time compiled vector code
# (liborc) is switched off here: the sanitizer cannot see into that code, and Debian's liborc
# crashed now and then freeing it while many pipelines ran at once under the sanitizer.
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DBRONTAIL_SANITIZE=ON
	cmake --build $(SANITIZE_DIR)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen VIPS_NOVECTOR=1 \
		ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j2

# Each libFuzzer target (clang, ASan+UBSan) for FUZZ_SECONDS, starting from its seed corpus;
# findings land in $(FUZZ_DIR)/findings. The seed corpora themselves run in `make test`.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DBRONTAIL_FUZZ=ON
	cmake --build $(FUZZ_DIR)
	bash scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
