# Sourced by the project's scripts after `set -euo pipefail`: a command that fails under set -e
# would end the script with only its status, so the script, line and command are named first
# (in functions and subshells too, hence -E; a pipeline is named by its last command).
set -E
trap 'echo "${BASH_SOURCE[0]}: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
