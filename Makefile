# The README's commands. Each installs what is missing first, then builds in its own folder.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja

.PHONY: deps test demo bench tsan fuzz clean

deps:
	@./scripts/install-deps.sh

test: deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVO3_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

demo: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVO3_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	./scripts/demo.sh build/release

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKORVO3_TESTS=OFF -DKORVO3_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do if [ -x "$$b" ]; then "$$b" || exit 1; fi; done

# ThreadSanitizer build of the tests labelled "threads".
tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVO3_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan.supp ctest --output-on-failure -L threads -j $(JOBS)

# libFuzzer runs of the readers (clang), FUZZ_SECONDS each, one after another; not part of CI. The corpora stay in
# build/fuzz between runs and are seeded from the repository's own files (fuzz/seed-corpora.sh); an input that
# breaks a promise is written to build/fuzz/artifacts and belongs in fuzz/regressions, which a normal test replays.
FUZZ_SECONDS ?= 60
FUZZ_RUN = -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/artifacts/
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO3_FUZZ=ON -DKORVO3_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	mkdir -p build/fuzz/artifacts
	./fuzz/seed-corpora.sh build/fuzz
	./build/fuzz/fuzz/fuzz_chunk_reader $(FUZZ_RUN) build/fuzz/corpus/chunk_reader
	./build/fuzz/fuzz/fuzz_obj_reader $(FUZZ_RUN) -max_len=16384 build/fuzz/corpus/obj_reader
	./build/fuzz/fuzz/fuzz_png_reader $(FUZZ_RUN) -max_len=65536 build/fuzz/corpus/png_reader
	./build/fuzz/fuzz/fuzz_ui_script $(FUZZ_RUN) -dict=fuzz/ui_script.dict build/fuzz/corpus/ui_script
	./build/fuzz/fuzz/fuzz_scene_reader $(FUZZ_RUN) -dict=build/fuzz/scene_reader.dict build/fuzz/corpus/scene_reader
	./build/fuzz/fuzz/fuzz_scene_file $(FUZZ_RUN) build/fuzz/corpus/scene_file
	./build/fuzz/fuzz/fuzz_kv3_reader $(FUZZ_RUN) -max_len=65536 -dict=fuzz/kv3_reader.dict build/fuzz/corpus/kv3_reader
	./build/fuzz/fuzz/fuzz_ini_reader $(FUZZ_RUN) -max_len=16384 -dict=fuzz/kv3_reader.dict build/fuzz/corpus/ini_reader

clean:
	rm -rf build out
