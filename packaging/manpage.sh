#!/bin/sh
# Writes the manual page of orvenda-cli from its --help, so the two never disagree.
#   manpage.sh ORVENDA_CLI VERSION > orvenda-cli.1
set -eu
cli="$1"; version="$2"
"$cli" --help | awk -v version="$version" '
function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    sub(/^[.\047]/, "\\\\&&", s)
    return s
}
BEGIN {
    print ".TH ORVENDA-CLI 1 \"\" \"Orvenda " version "\" \"User Commands\""
    print ".SH NAME"
    print "orvenda\\-cli \\- headless Orvenda client: monitor, recorder and announcement sender"
    print ".SH SYNOPSIS"
    print ".B orvenda\\-cli"
    print "[\\fIoptions\\fR]"
}
/^Usage:/ { next }
/^Options:/ { print ".SH OPTIONS"; options = 1; next }
!options && NF { if (!described) { print ".SH DESCRIPTION"; described = 1 } print roff($0); next }
/^  --/ {
    flag = $1; rest = substr($0, index($0, flag) + length(flag))
    sub(/^ +/, "", rest)
    value = ""
    split(rest, w, " ")
    if (w[1] ~ /^\[?[A-Z][A-Z_:]*\]?$/) { value = w[1]; rest = substr(rest, length(value) + 1); sub(/^ +/, "", rest) }
    print ".TP"
    print "\\fB" roff(flag) "\\fR" (value != "" ? " \\fI" roff(value) "\\fR" : "")
    print roff(rest)
    next
}
/^                       / { line = $0; sub(/^ +/, "", line); print roff(line); next }
/^$/ { next }
{ print ".SH EXIT STATUS"; print roff($0) }
END {
    print ".SH FILES"
    print ".TP"
    print "\\fI~/.orvenda_settings.json\\fR"
    print "the operator\\(aqs settings (owner\\-only; it holds the reflector key)"
    print ".TP"
    print "\\fInetwork.json\\fR"
    print "the home network\\(aqs servers, beside the program, in \\fI/etc/orvenda\\fR or \\fI~/.config/orvenda\\fR; an example is \\fI/usr/share/orvenda/network.example.json\\fR"
}'
