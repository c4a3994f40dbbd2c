#!/bin/sh
# Installs what the benchmarks compare the suite with besides Postfix (which
# scripts/install-deps.sh installs for the tests): Dovecot's POP3 server, run only from private
# directories on loopback ports, with linux-perf for profiles. Dovecot is not configured as this
# machine's mail system and is kept from starting, now and at boot (its default configuration
# would serve POP3 on port 110 of every interface).
set -eu
"$(dirname "$0")/install-deps.sh"
"$(dirname "$0")/install-quiet.sh" dovecot-pop3d linux-perf
