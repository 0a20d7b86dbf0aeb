# Every target sets up what it needs: Debian packages, a CPython 3.10 virtual
# environment, Python packages and the build. Re-runs only redo what changed.

SHELL := /bin/bash
VENV := .venv
PY := $(VENV)/bin/python
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
DEB_PACKAGES := libcerf-dev libgtest-dev pkg-config g++
PY310 := $(or $(wildcard $(shell pyenv root 2>/dev/null)/versions/3.10.*/bin/python3.10),$(shell command -v python3.10))
SOURCES := $(shell find src -type f) CMakeLists.txt pyproject.toml
CPP_BUILD := build/cpp

.PHONY: all demo test test-python test-cpp bench bench-peers fuzz sanitize deps system-deps clean

all: $(VENV)/.built

system-deps: $(VENV)/.system-deps

$(VENV)/.system-deps:
	@if ! dpkg -s $(DEB_PACKAGES) >/dev/null 2>&1; then \
	  echo "Installing Debian packages: $(DEB_PACKAGES)"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $(DEB_PACKAGES); \
	fi
	@mkdir -p $(VENV) && touch $@

$(PY):
	@test -n "$(firstword $(PY310))" || { echo "CPython 3.10 not found (pyenv install 3.10)"; exit 1; }
	$(firstword $(PY310)) -m venv $(VENV)

deps: $(VENV)/.deps

$(VENV)/.deps: requirements-dev.txt | $(PY)
	$(PY) -m pip install -q --disable-pip-version-check -r requirements-dev.txt
	@touch $@

$(VENV)/.built: $(SOURCES) $(VENV)/.deps $(VENV)/.system-deps
	$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .
	@touch $@

demo: $(VENV)/.built
	MPLBACKEND=Agg $(PY) examples/demo.py

test: test-cpp test-python

test-python: $(VENV)/.built
	$(PY) -m pytest -q tests

test-cpp: $(VENV)/.deps $(VENV)/.system-deps
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(CPP_BUILD) -G Ninja -DPULSEWAVE_PYTHON=OFF -DPULSEWAVE_TESTS=ON >/dev/null
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(CPP_BUILD) -j2
	PATH=$(abspath $(VENV))/bin:$$PATH ctest --test-dir $(CPP_BUILD) --output-on-failure

bench: $(VENV)/.built
	$(PY) benchmarks/run.py

bench-peers: $(VENV)/.system-deps
	benchmarks/peers/run.sh

# Bounded libFuzzer run of the byte reader (FUZZ_SECONDS, default 60).
fuzz: $(VENV)/.system-deps
	fuzz/run.sh $(or $(FUZZ_SECONDS),60)

# The Python suite against a build with AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD := build/asan
sanitize: $(VENV)/.built
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPULSEWAVE_SANITIZE=ON -DPython_EXECUTABLE=$(abspath $(PY)) \
	  -Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) >/dev/null
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(ASAN_BUILD) -j2
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" PYTHONPATH=$(ASAN_BUILD) \
	  $(PY) -m pytest -q -p no:cacheprovider tests

clean:
	rm -rf build $(VENV)
