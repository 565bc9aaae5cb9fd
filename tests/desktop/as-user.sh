#!/bin/sh
# as-user.sh STATUS-FILE COMMAND...: runs the command (in the desktop test's
# login session) and writes its exit status into STATUS-FILE.
status=$1; shift
"$@"
echo $? > "$status"
