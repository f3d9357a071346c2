#!/usr/bin/env python3
"""A slow, plain model of the listing, for cross-checking the tool on large
real sources: python3 tools/reference_listing.py [--exclude=A,B] [--only=C,D]
SOURCE > expected (the options leave identifiers out of the entries).

It follows the rules directly, one character at a time, with a dictionary
and a sort in place of the tree.
"""
import sys

RESERVED = set("""ABSOLUTE AND ARRAY BEGIN CASE CONST CONSTRUCTOR DESTRUCTOR DIV DO DOWNTO
ELSE END EXTERNAL FILE FOR FORWARD FUNCTION GOTO IF IMPLEMENTATION IN INLINE INTERFACE
INTERRUPT LABEL MOD NIL NOT OBJECT OF OR PACKED PROCEDURE PROGRAM RECORD REPEAT SET SHL
SHR STRING THEN TO TYPE UNIT UNTIL USES VAR VIRTUAL WHILE WITH XOR""".split())
START = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_")
CHAR = START | set(b"0123456789")


def upper(b):
    return bytes(c - 32 if 97 <= c <= 122 else c for c in b)


def lines_of(data):
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    i, n = 0, len(data)
    while i < n:
        j = i
        while j < n and data[j] not in (10, 13):
            j += 1
        yield data[i:j]
        if j < n and data[j] == 13 and j + 1 < n and data[j + 1] == 10:
            j += 1
        i = j + 1


def keys_of(words):
    """The index keys of a comma-separated list of identifiers."""
    return {upper(w.encode("latin-1")[:20]) for w in words.split(",") if w}


def main():
    # --exclude=A,B and --only=C,D leave identifiers out of the entries, as
    # the program's --exclude and --only do with their list files.
    args = sys.argv[1:]
    excluded, only = set(), None
    while args and args[0].startswith("--"):
        name, _, value = args.pop(0).partition("=")
        if name == "--exclude":
            excluded |= keys_of(value)
        elif name == "--only":
            only = (only or set()) | keys_of(value)
        else:
            sys.exit("unknown option " + name)
    data = open(args[0], "rb").read()
    out = sys.stdout.buffer
    index, first, maxlen = {}, {}, 0
    state, ident, line_no = 0, b"", 0

    def end_ident(word):
        nonlocal maxlen
        if upper(word[:127]).decode("latin-1") in RESERVED:
            return
        key = upper(word[:20])
        maxlen = max(maxlen, len(key))
        index.setdefault(key, []).append(line_no)
        first.setdefault(key, word[:20])

    for line in lines_of(data):
        line_no += 1
        out.write(b"%6d " % line_no + line + b"\r\n")
        for c in line:
            if state == 1:
                if c in CHAR:
                    ident += bytes([c])
                    continue
                end_ident(ident)
                state = 0
            if state in (0, 4):
                if state == 4 and c == ord("*"):
                    state = 5
                elif c in START:
                    state, ident = 1, bytes([c])
                else:
                    state = {ord("'"): 2, ord("{"): 3, ord("("): 4}.get(c, 0)
            elif state == 2:
                state = 0 if c == ord("'") else 2
            elif state == 3:
                state = 0 if c == ord("}") else 3
            elif state == 5:
                state = 6 if c == ord("*") else 5
            elif state == 6:
                state = 0 if c == ord(")") else 6 if c == ord("*") else 5
        if state == 1:
            end_ident(ident)
            state = 0
    shown = [k for k in index if k not in excluded and (only is None or k in only)]
    index = {k: index[k] for k in shown}
    maxlen = max((len(k) for k in shown), default=0)
    width = len(str(line_no)) + 1
    per_line = (79 - maxlen) // width
    out.write(b"\r\n\r\n --- Cross Reference listing\r\n\r\n")
    for key in sorted(index):
        refs = index[key]
        text = b" " + first[key].rjust(maxlen)
        for k, ref in enumerate(refs):
            if k and k % per_line == 0:
                out.write(text + b"\r\n")
                text = b" " * (maxlen + 1)
            text += str(ref).rjust(width).encode()
        out.write(text + b"\r\n")
    out.write(b"\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n")


main()
