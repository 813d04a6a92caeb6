# The two commands of the README:
#   make run    installs what is missing, builds, installs the desktop entry of
#               "tessaryn://" links with the program's icon and starts the application
#   make test   installs what is missing, builds with sanitizers and runs every test
# And two more for review:
#   make bench        builds the benchmarks (optimised) and runs them
#   make screenshots  writes every registered screen state, in English and French,
#                     to build/screenshots/<screen>-<state>-<lang>.png

JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
# Extra options of every configure step, e.g. a deployment setting:
#   make run CMAKE_ARGS='-DTESSARYN_PERSONAL_SERVICE_ORIGIN=https://sync.example.org'
# A value stays in the build directory's cache for the later runs.
CMAKE_ARGS ?=

.PHONY: run test bench screenshots deps build-app build-tests clean

deps:
	./tools/install-deps.sh

build-app: deps
	cmake -S . -B build/app $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build build/app --target tessaryn -j $(JOBS)

run: build-app
	./tools/install-desktop-entry.sh build/app/tessaryn.desktop
	./build/app/src/tessaryn

build-tests: deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTESSARYN_TESTS=ON -DTESSARYN_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build build/test -j $(JOBS)

# ctest runs each test program in a few shares; the summary then names every skipped test
# with its reason, and its last line counts the tests themselves.
test: build-tests
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600; status=$$?; \
	  ../../tools/test-summary.sh . || status=1; exit $$status

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTESSARYN_BENCH=ON $(CMAKE_ARGS)
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/*_bench; do $$b; done

# Its own build directory, without sanitizers; the gallery program only.
screenshots: deps
	cmake -S . -B build/gallery $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARYN_GALLERY=ON $(CMAKE_ARGS)
	cmake --build build/gallery --target tessaryn_gallery -j $(JOBS)
	rm -rf build/screenshots
	QT_QPA_PLATFORM=offscreen ./build/gallery/tests/gallery/tessaryn_gallery build/screenshots

clean:
	rm -rf build
