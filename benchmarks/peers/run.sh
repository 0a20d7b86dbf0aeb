#!/usr/bin/env bash
# Peer comparison: sets up its own CPython 3.10 environment with the peer libraries and
# pulsewave installed, then prints one table of time ratios. Re-runs skip what is up to date.
# Usage: benchmarks/peers/run.sh [compare.py options, e.g. --quick]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
VENV=$HERE/.venv
PY=$VENV/bin/python
PIP=("$PY" -m pip install -q --disable-pip-version-check)

# Debian packages the pulsewave build needs (a compiler, libcerf found through pkg-config).
DEB=(libcerf-dev pkg-config g++)
if ! dpkg -s "${DEB[@]}" >/dev/null 2>&1; then
  SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "peers: installing Debian packages ${DEB[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${DEB[@]}"
fi

if [ ! -x "$PY" ]; then
  PY310=$(ls -d "$(pyenv root 2>/dev/null)"/versions/3.10.*/bin/python3.10 2>/dev/null | sort -V | tail -1 || true)
  [ -n "$PY310" ] || PY310=$(command -v python3.10 || true)
  [ -n "$PY310" ] || { echo "peers: CPython 3.10 not found (pyenv install 3.10)" >&2; exit 1; }
  echo "peers: creating $VENV from $PY310"
  "$PY310" -m venv "$VENV"
  # The pip bundled with 3.10 predates -C (config settings) used below.
  "$PY" -m pip install -q --disable-pip-version-check --upgrade pip >"$VENV/pip-last.log" 2>&1
fi

# Peer libraries: all together first; if that fails, one at a time, so that one that does not
# install leaves the others usable (compare.py then reports it as n/a with the reason).
DEPS_STAMP=$VENV/.peers-deps
if [ ! -f "$DEPS_STAMP" ] || [ "$HERE/requirements.txt" -nt "$DEPS_STAMP" ]; then
  echo "peers: installing peer libraries from requirements.txt"
  : >"$VENV/install-failures.txt"
  if ! "${PIP[@]}" -r "$HERE/requirements.txt" >"$VENV/pip-last.log" 2>&1; then
    grep -v '^\s*\(#\|$\)' "$HERE/requirements.txt" | while read -r req; do
      if ! "${PIP[@]}" "$req" >"$VENV/pip-last.log" 2>&1; then
        echo "peers: could not install $req (see $VENV/install-failures.txt)" >&2
        { echo "== $req"; tail -5 "$VENV/pip-last.log"; } >>"$VENV/install-failures.txt"
      fi
    done
  fi
  touch "$DEPS_STAMP"
fi

# pulsewave from the work tree, rebuilt only when its sources changed; its build tree lives
# inside this venv so that it never touches the project's own build directories.
PW_STAMP=$VENV/.pulsewave
if [ ! -f "$PW_STAMP" ] || [ -n "$(find "$ROOT/src" "$ROOT/CMakeLists.txt" "$ROOT/pyproject.toml" \
      -newer "$PW_STAMP" -print -quit)" ]; then
  echo "peers: installing pulsewave from $ROOT"
  if ! "${PIP[@]}" --config-settings=build-dir="$VENV/pulsewave-build" "$ROOT" \
      >"$VENV/pip-last.log" 2>&1; then
    grep -v 'is ignored: it is neither' "$VENV/pip-last.log" | tail -40 >&2
    echo "peers: pulsewave did not build (log: $VENV/pip-last.log)" >&2
    exit 1
  fi
  touch "$PW_STAMP"
fi

exec "$PY" "$HERE/compare.py" "$@"
