#!/bin/sh
# The suite against Postfix and Dovecot, side by side on loopback: prints one line
# "RATIO <name> ours=<value> anchor=<value> ratio=<value>" per figure, a ratio above 1 meaning
# the suite did better. The suite runs as `setup --batch` configures it; Postfix and Dovecot
# run from private directories and ports, never as the machine's mail system.
#   ./scripts/compare.sh [--quick] [--only smtp pop3 drain e2e latency tls]
# Needs root and what scripts/install-bench-deps.sh installs; installs nothing itself. Builds
# the programs with scripts/build.sh when build/bin (or $QV_BIN) does not hold them yet.
set -eu
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "compare.sh: run as root (Postfix's master needs it)" >&2; exit 1; }
for tool in smtp-source postfix postsuper postqueue /usr/sbin/dovecot python3; do
    command -v "$tool" > /dev/null ||
        { echo "compare.sh: $tool is missing: run ./scripts/install-bench-deps.sh" >&2; exit 1; }
done
bin=${QV_BIN:-build/bin}
for program in setup hollin sortwell pellar logmere; do
    [ -x "$bin/$program" ] || { ./scripts/build.sh >&2; break; }
done
exec python3 scripts/bench/compare.py --bin "$bin" "$@"
