# The quick-start commands: `make run`, `make play` and `make test`.
.PHONY: run play test setup release asan validate clean

# The frames of `make run`: the 25.5 s of its input (tools/run-sample.events),
# then the neighbour's good morning of the first quest.
FRAMES ?= 2000
# An input script for the run in place of that one, e.g. tools/open-console.input.
INPUT ?=

setup:
	@tools/setup

release: setup
	@cmake --preset release > /dev/null
	@cmake --build --preset release --target tillholm

asan: setup
	@cmake --preset asan > /dev/null
	@cmake --build --preset asan

run: release
	@tools/run-sample build/release/app/tillholm $(FRAMES) $(INPUT)

# The sample game in a window on this desktop, with its keyboard, mouse,
# pads and speakers.
play: release
	@tools/play build/release/app/tillholm

test: asan
	@ctest --preset asan

# A debug run of the sample map under Vulkan's validation layers: any
# message they give fails it (the messages are in build/validation.txt).
validate: setup
	@cmake --preset asan > /dev/null
	@cmake --build --preset asan --target tillholm
	@TILLHOLM_GPU_VALIDATE=1 tools/run-sample build/asan/app/tillholm $(FRAMES) 2> build/validation.txt; \
	  n=$$(grep -c '^gpu: vulkan:' build/validation.txt || true); \
	  echo "Vulkan validation messages: $$n (build/validation.txt)"; [ "$$n" -eq 0 ]

clean:
	rm -rf build
