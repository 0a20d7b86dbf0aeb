# Every target sets up what it needs: Debian packages, a CPython 3.10 virtual
# environment, Python packages and the build. Re-runs only redo what changed.
# Python dependencies are declared once, in pyproject.toml.

SHELL := /bin/bash
VENV := .venv
PY := $(VENV)/bin/python
PIP := $(PY) -m pip install -q --disable-pip-version-check
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
DEB_PACKAGES := libcerf-dev libgtest-dev pkg-config g++
PY310 := $(or $(wildcard $(shell pyenv root 2>/dev/null)/versions/3.10.*/bin/python3.10),$(shell command -v python3.10))
SOURCES := $(shell find src -type f) CMakeLists.txt pyproject.toml
CPP_BUILD := build/cpp
# Compiler warnings fail the build when ON (CI: make WERROR=ON ...).
WERROR ?= OFF
# Extras of the module that the make targets use (tests, demo and gallery, the Dask example).
EXTRAS := test,plot,distributed

.PHONY: all demo test test-python test-cpp bench bench-peers fuzz sanitize tsan lint wheel wheel-check \
	deps system-deps clean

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

# pip 25.1 reads dependency groups (pip install --group NAME).
$(VENV)/.pip: | $(PY)
	$(PIP) "pip>=25.1" "tomli>=1.1"
	@touch $@

deps: $(VENV)/.deps

# What a build without isolation needs: [build-system].requires and the build group.
$(VENV)/.deps: pyproject.toml $(VENV)/.pip
	$(PY) -c 'import tomli; print("\n".join(tomli.load(open("pyproject.toml", "rb"))["build-system"]["requires"]))' \
	  | $(PIP) -r /dev/stdin --group build
	@touch $@

$(VENV)/.built: $(SOURCES) $(VENV)/.deps $(VENV)/.system-deps
	$(PIP) --no-build-isolation --config-settings=cmake.define.PULSEWAVE_WERROR=$(WERROR) ".[$(EXTRAS)]"
	@touch $@

demo: $(VENV)/.built
	MPLBACKEND=Agg $(PY) examples/demo.py

test: test-cpp test-python

test-python: $(VENV)/.built
	$(PY) -m pytest -q tests

test-cpp: $(VENV)/.deps $(VENV)/.system-deps
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(CPP_BUILD) -G Ninja -DPULSEWAVE_PYTHON=OFF -DPULSEWAVE_TESTS=ON \
	  -DPULSEWAVE_WERROR=$(WERROR) >/dev/null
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
	  -DPULSEWAVE_SANITIZE=ON -DPULSEWAVE_WERROR=$(WERROR) -DPython_EXECUTABLE=$(abspath $(PY)) \
	  -Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) >/dev/null
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(ASAN_BUILD) -j2
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" PYTHONPATH=$(ASAN_BUILD) \
	  $(PY) -m pytest -q -p no:cacheprovider tests

# The thread tests against a build with ThreadSanitizer; the interpreter itself is not
# instrumented, so tsan.supp silences reports inside it and NumPy.
TSAN_BUILD := build/tsan
tsan: $(VENV)/.built
	PATH=$(abspath $(VENV))/bin:$$PATH cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPULSEWAVE_TSAN=ON -DPULSEWAVE_WERROR=$(WERROR) -DPython_EXECUTABLE=$(abspath $(PY)) \
	  -Dpybind11_DIR=$$($(PY) -m pybind11 --cmakedir) >/dev/null
	PATH=$(abspath $(VENV))/bin:$$PATH cmake --build $(TSAN_BUILD) -j2
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(abspath tests/tsan.supp)" \
	  LD_PRELOAD="$$(g++ -print-file-name=libtsan.so)" PYTHONPATH=$(TSAN_BUILD) \
	  $(PY) -m pytest -q -p no:cacheprovider tests/test_threads.py

# Every pre-commit hook over the whole tree (.pre-commit-config.yaml); the hooks' tools come
# from PyPI into pre-commit's own environments.
lint: $(VENV)/.lint-deps
	$(VENV)/bin/pre-commit run --all-files --show-diff-on-failure

$(VENV)/.lint-deps: pyproject.toml $(VENV)/.pip
	$(PIP) --group lint
	@touch $@

# A wheel that carries libcerf inside it (auditwheel repair), in dist/.
WHEEL_RAW := build/wheel-raw
WHEEL_DIR := dist
wheel: $(VENV)/.deps $(VENV)/.system-deps
	$(PIP) --group wheel
	rm -rf $(WHEEL_RAW) $(WHEEL_DIR)
	$(PY) -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
	  --config-settings=cmake.define.PULSEWAVE_WERROR=$(WERROR) -w $(WHEEL_RAW) .
	PATH=$(abspath $(VENV))/bin:$$PATH auditwheel repair -w $(WHEEL_DIR) $(WHEEL_RAW)/pulsewave-*.whl
	$(VENV)/bin/auditwheel show $(WHEEL_DIR)/pulsewave-*.whl

# Installs the wheel into a fresh virtual environment and decodes a RippleRect with the libcerf
# the wheel brought.
WHEEL_VENV := build/wheel-venv
wheel-check: wheel
	rm -rf $(WHEEL_VENV)
	$(firstword $(PY310)) -m venv $(WHEEL_VENV)
	$(WHEEL_VENV)/bin/python -m pip install -q --disable-pip-version-check $(WHEEL_DIR)/pulsewave-*.whl
	cd $(WHEEL_VENV) && bin/python $(abspath tools/check-wheel.py)

clean:
	rm -rf build dist $(VENV)
