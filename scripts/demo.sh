#!/bin/sh
# Runs the suite's services in console mode on a demo configuration in ./demo.
set -eu
cd "$(dirname "$0")/.."
echo "The services are not built yet."
