# Everything a fresh Debian machine needs, in two commands:
#   make run    installs what is missing, builds, and shows the sky
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test fuzz bench clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# With no display of its own (a plain console, CI) the program shows on a
# private X server.
run: build
	cd $(BUILD) && if [ -n "$$DISPLAY" ]; then ./skyturn; \
	  else xvfb-run -a -s "-screen 0 1280x1024x24" ./skyturn; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
