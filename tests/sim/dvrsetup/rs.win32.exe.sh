#!/bin/sh
# The test setup program (packed as "rs.win32.exe"): writes its arguments,
# one a line, to args.txt in the folder it was started in.
printf '%s\n' "$@" > args.tmp && mv args.tmp args.txt
