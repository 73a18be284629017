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

# libFuzzer runs of the chunk, OBJ, scene and line-settings readers (clang), FUZZ_SECONDS each; not part of CI. The
# corpora stay in build/fuzz between runs (the scene reader's starts from scenes/, the line-settings reader's from
# fuzz/seeds); an input that breaks a promise is written to build/fuzz/artifacts and belongs in
# fuzz/regressions, which a normal test replays.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO3_FUZZ=ON -DKORVO3_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	mkdir -p build/fuzz/corpus/chunk_reader build/fuzz/corpus/obj_reader build/fuzz/corpus/scene_reader build/fuzz/corpus/kv3_reader build/fuzz/artifacts
	cp -n scenes/*.json build/fuzz/corpus/scene_reader/
	cp -n fuzz/seeds/kv3_reader/* build/fuzz/corpus/kv3_reader/
	./build/fuzz/fuzz/fuzz_chunk_reader -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus/chunk_reader
	./build/fuzz/fuzz/fuzz_obj_reader -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus/obj_reader
	./build/fuzz/fuzz/fuzz_scene_reader -max_total_time=$(FUZZ_SECONDS) -dict=fuzz/scene_reader.dict -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus/scene_reader
	./build/fuzz/fuzz/fuzz_kv3_reader -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -dict=fuzz/kv3_reader.dict -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus/kv3_reader

clean:
	rm -rf build out
