# Sourced by the sanitizer scripts. sanitized_build DIR SANITIZER TARGET... configures DIR with
# every target (JUCE included) built with -fsanitize=SANITIZER and builds the given targets.
sanitized_build() {
  local build=$1 sanitizer=$2
  shift 2
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE="$sanitizer" \
    -DVELMOR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target "$@" --parallel "$(nproc)"
}
