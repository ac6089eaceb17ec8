#!/bin/sh
# shellcheck shell=dash
# Root's own process state before anything else: pkexec passes the caller's umask and resource
# limits through. Root may raise a hard limit; where it may not (a user namespace), the soft one
# goes up to it. Then /, whatever folder the caller had pkexec keep (--keep-cwd): root runs
# nothing in a folder a user owns.
umask 022
ulimit -f unlimited 2> /dev/null || ulimit -S -f "$(ulimit -H -f)"
ulimit -t unlimited 2> /dev/null || ulimit -S -t "$(ulimit -H -t)"
ulimit -n 1024 2> /dev/null || ulimit -S -n "$(ulimit -H -n)"
cd / || exit 1
