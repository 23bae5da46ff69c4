# Sourced by the build, demo and test commands: QUORVANE_JOBS, the number of
# compilers run at once, a whole number from 1 up; one per processor unless set.
QUORVANE_JOBS=${QUORVANE_JOBS:-$(nproc)}
if ! [[ "$QUORVANE_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "QUORVANE_JOBS must be a whole number from 1 up, not '$QUORVANE_JOBS'" >&2
  exit 2
fi
export QUORVANE_JOBS
