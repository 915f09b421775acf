# The two quick-start commands: `make run` and `make test`.
.PHONY: run test setup release asan clean

FRAMES ?= 300

setup:
	@tools/setup

release: setup
	@cmake --preset release > /dev/null
	@cmake --build --preset release --target tillholm

asan: setup
	@cmake --preset asan > /dev/null
	@cmake --build --preset asan

run: release
	@tools/run-sample build/release/app/tillholm $(FRAMES)

test: asan
	@ctest --preset asan

clean:
	rm -rf build
