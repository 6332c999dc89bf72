# Sourced by the shell quality scripts after they set `host`: installs ffmpeg when it is missing (as root only),
# checks the example host exists, and gives a scratch folder `out` (removed at exit) and a wall clock `now`.
if ! command -v ffmpeg >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ffmpeg >/dev/null
  else
    echo "ffmpeg is not installed (apt-get install ffmpeg)" >&2
    exit 1
  fi
fi
[ -x "$host" ] || { echo "no example host at $host: build the project first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
now() { date +%s.%N; }
