# Quick start:  make run   (build and start the program)
#               make test  (build and run every test, also under ASan/UBSan)
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build deps test-deps package-deps package windows windows-test bench clean

deps:
	scripts/install-deps.sh build

test-deps:
	scripts/install-deps.sh test

package-deps:
	scripts/install-deps.sh package

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/quorvel

test: test-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_WERROR=ON \
	      -DQUORVEL_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# The Debian package, $(BUILD)/quorvel_<version>_<arch>.deb: apt install ./$(BUILD)/quorvel_*.deb
package: package-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target quorvel quorvel-cli quorvel_package_files
	cd $(BUILD) && cpack -G DEB

# Quorvel for 64-bit Windows, cross-built here: build-windows/Quorvel-<version>-setup.exe and a portable .zip.
windows:
	scripts/windows/build.sh

# The Windows build's tests under Wine (scripts/windows/test.sh).
windows-test:
	scripts/windows/test.sh $(BUILD)

bench: build
	scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-windows
