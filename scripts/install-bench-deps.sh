#!/bin/sh
# Installs what the benchmarks compare the suite with: Postfix (smtp-source, smtp-sink and its
# smtpd, run only from private directories on loopback ports) and Dovecot's POP3 server.
# Neither is configured as this machine's mail system, and neither is started here.
set -eu
"$(dirname "$0")/install-deps.sh"
export DEBIAN_FRONTEND=noninteractive
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
apt-get install -y -q --no-install-recommends postfix dovecot-pop3d
