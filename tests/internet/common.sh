# Shared by the internet tests' scripts (sourced): skipping with a reason,
# failing with the logs, and waiting for an event instead of a fixed time.
# The script sets test_case ("Listing.Namespace") and dir (its scratch
# folder) first; fail calls the script's own show_more, when it has one.

skip() {
  echo "SKIPPED: $*"
  [ -n "${TW_SKIP_LOG:-}" ] && printf '%s\t%s\n' "$test_case" "$*" >>"$TW_SKIP_LOG"
  exit 77
}

fail() {
  echo "FAILED: $*"
  for f in "$dir"/*.log; do echo "--- $f"; tail -n 40 "$f"; done
  declare -F show_more >/dev/null && show_more
  exit 1
}

# Waits up to $1 seconds (real) for the command to succeed.
waitFor() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}
