#!/usr/bin/env bash
# Runs one test with a HOME and XDG folders of its own, so that no test reads or writes the
# real user's data or another test's. The D-Bus session and keyring of the whole run are kept.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lirn-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
export LIRN_TEST_SCRATCH="$scratch"
# Keychain items of this test carry a scope attribute of their own, so tests sharing the
# session keyring never see each other's secrets.
export LIRN_KEYCHAIN_SCOPE="$scratch"
"$@"
