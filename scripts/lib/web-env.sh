# Sourced by the web scripts: Debian's Emscripten as it works on this machine.
# Its tools are Python: Debian's interpreter, not whatever comes first on PATH.
export EMSDK_PYTHON=/usr/bin/python3
# Its JavaScript optimizer needs Debian's node modules (acorn, ...).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
for tool in emcc emcmake wasm-opt; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "web: $tool is missing (Debian: emscripten binaryen; scripts/lib/install-deps.sh web)" >&2
    exit 1
  }
done
