#!/usr/bin/env bash
# .ci/run's verdict and last line, its steps stood in for by tools that exit,
# sleep or kill themselves as each case asks. The script is copied into a
# checkout of its own with a table of one second a step and a grace of one
# second past the budget, so that each case takes a few seconds.
#   ci_script_test.sh path/to/source
set -euo pipefail

source_dir=$(cd "${1:?usage: ci_script_test.sh path/to/source}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

mkdir -p "$work/.ci" "$work/tools"
sed -e 's/\(\[[a-z_]*\]\)=[0-9]\+/\1=1/g' \
  -e 's/^tests_seconds=.*/tests_seconds=10/; s/^grace=.*/grace=1/; s/^kill_after=.*/kill_after=1/' \
  "$source_dir/.ci/run" >"$work/.ci/run"
grep -q '^ *\[whole_binaries\]=1 \[sanitizers\]=1' "$work/.ci/run" &&
  grep -q '^grace=1$' "$work/.ci/run" && grep -q '^kill_after=1$' "$work/.ci/run" ||
  fail "the script's timings are no longer where this test sets them"
# The test command prints ctest's total as $TESTS_TOOK; a step's tool runs
# the command in $WHOLE or $SANITIZERS.
cat >"$work/tools/test.sh" <<'EOF'
#!/usr/bin/env bash
if [[ ${1:-} == --sanitize ]]; then eval "$SANITIZERS"; exit; fi
echo "Total Test time (real) = ${TESTS_TOOK} sec"
eval "${TESTS_LEFT:-}"
EOF
printf '#!/usr/bin/env bash\neval "$WHOLE"\n' >"$work/tools/test-whole.sh"
chmod +x "$work/tools/test.sh" "$work/tools/test-whole.sh"

# Runs the script; its status into status, its last line into last, the
# seconds until its output closed into took. The output goes through a pipe,
# as CI reads it: the pipe closes only when nothing holds it open.
ci() {
  local started=$SECONDS
  set +o pipefail
  env "$@" bash "$work/.ci/run" 2>&1 | cat >"$work/out"
  status=${PIPESTATUS[0]}
  set -o pipefail
  took=$((SECONDS - started))
  last=$(tail -1 "$work/out")
}
export VANTOR_CI_STEPS="whole_binaries sanitizers" TESTS_TOOK=1 WHOLE=true SANITIZERS=true

# Every step runs to its end; a step's programs get SIGINT and SIGQUIT as
# any program would, not ignored as a script's background commands are.
ci VANTOR_CI_BUDGET=100 WHOLE='grep SigIgn /proc/self/status'
((status == 0)) && [[ $last == "=== ci: all steps done"* ]] || fail "a full run: $status, $last"
ignored=$(sed -n 's/^SigIgn:\t*//p' "$work/out")
((16#${ignored:-6} & 6)) && fail "a step starts with SIGINT or SIGQUIT ignored ($ignored)"

# A step that ends by a kill or a status of its own fails the run, whatever
# the status: only the script's own limit is a budget stop.
for whole in 'kill -9 $$' 'exit 124' 'kill -TERM $$'; do
  ci VANTOR_CI_BUDGET=100 WHOLE="$whole"
  ((status != 0)) || fail "'$whole' in a step passed: $last"
  [[ $last == *"whole_binaries failed"* ]] || fail "'$whole' in a step: $last"
done
# A step that ends at once ends the run at once, its watcher too, however
# late the watcher's setsid makes its group (a watcher not yet in its own
# group when the step ended once slept on and counted a stop by the budget).
mkdir -p "$work/slow"
printf '#!/usr/bin/env bash\n[[ $* != *watch_step* ]] || sleep 1\nexec %s "$@"\n' \
  "$(command -v setsid)" >"$work/slow/setsid"
chmod +x "$work/slow/setsid"
ci VANTOR_CI_BUDGET=20 PATH="$work/slow:$PATH"
((status == 0 && took < 10)) && [[ $last == "=== ci: all steps done"* ]] ||
  fail "a watcher slow to start ($status, $took s): $last"

# Each status is named as it was.
ci VANTOR_CI_BUDGET=100 WHOLE='exit 124'
((status == 124)) && [[ $last == *"whole_binaries failed (124)"* ]] ||
  fail "a step's own 124 ($status): $last"

# What a step leaves running ends with it: it neither writes after the run
# nor holds the run's output open.
for left in WHOLE TESTS_LEFT; do
  ci VANTOR_CI_BUDGET=100 "$left=(sleep 8; echo LATE-OUTPUT) & exit 0"
  ((status == 0)) && [[ $last == "=== ci: all steps done"* ]] || fail "$left left a process: $last"
  ((took < 6)) || fail "$left: a process it left held the output open for $took s"
  grep -q LATE-OUTPUT "$work/out" && fail "$left: a process it left wrote after it"
done

# A step that ignores SIGTERM past the budget is killed kill_after later.
ci VANTOR_CI_BUDGET=2 WHOLE='trap "" TERM; sleep 60'
((status == 0)) && [[ $last == *"stopped by the budget: whole_binaries; skipped: sanitizers" ]] ||
  fail "a step deaf to SIGTERM ($status): $last"
((took < 30)) || fail "a step deaf to SIGTERM ran on for $took s"

# A step that runs past the budget and its grace is stopped; the run passes
# and names it and the step it then skipped.
ci VANTOR_CI_BUDGET=2 WHOLE='sleep 30'
((status == 0)) || fail "a budget stop failed the run ($status): $(cat "$work/out")"
[[ $last == *"stopped by the budget: whole_binaries; skipped: sanitizers" ]] ||
  fail "a budget stop: $last"

# Slow tests: the steps are expected to take longer than the budget allows.
ci VANTOR_CI_BUDGET=10 TESTS_TOOK=900
((status == 0)) && [[ $last == *"skipped: whole_binaries sanitizers" ]] ||
  fail "skipped steps ($status): $last"

# The test command's failure ends the run at once, named as it was: the
# test command has no budget.
for code in 3 124; do
  printf '#!/bin/sh\nexit %d\n' "$code" >"$work/tools/test.sh"
  ci VANTOR_CI_BUDGET=100
  ((status == code)) && [[ $last == "=== ci: tests failed ($code)"* ]] &&
    ! grep -q 'whole_binaries' "$work/out" || fail "a failed test command ($code): $last"
done
echo "PASS"
