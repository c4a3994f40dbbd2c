#!/bin/sh
# Installs every Debian package the suite needs to build, run and test itself.
# Safe to run again; needs root (apt-get).
set -eu
export DEBIAN_FRONTEND=noninteractive
# Postfix is installed only for its load tools (smtp-source, smtp-sink):
# leave it unconfigured so that it never starts a server on this machine.
# dovecot-pop3d is only the POP3 benchmark's point of comparison, run from a private config.
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
apt-get update -q
apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libgtest-dev libgmock-dev libbenchmark-dev libsystemd-dev \
  clang libclang-rt-14-dev clang-format clang-tidy \
  qt6-base-dev \
  python3 python3-aiosmtpd swaks curl fetchmail dnsmasq-base postfix \
  dovecot-pop3d \
  util-linux procps iproute2 ca-certificates
