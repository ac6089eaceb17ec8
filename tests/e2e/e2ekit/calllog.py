"""The stand-in's call log, read as standin.record writes it."""
import os
import re


CALL = re.compile(rb"call \d+ \d+ (\d+)\n")


ARGUMENT = re.compile(rb"(\d+) ")


def calls(log):
    """The argument vectors of a stand-in's call log (its bytes, as standin.record writes them),
    oldest first, each argument as os.fsdecode gives it back (os.fsencode: the bytes called).
    A record cut short is a ValueError naming the byte where it starts."""
    found, at = [], 0
    while at < len(log):
        argv, at = call_record(log, at)
        found.append(argv)
    return found


def call_record(log, at):
    """The record from byte `at` of a call log: its argv, and where the next one starts."""
    header = CALL.match(log, at)
    argv, end = [], header.end() if header else len(log)
    for _ in range(int(header[1]) if header else 0):
        length = ARGUMENT.match(log, end)
        end = length.end() + int(length[1]) if length else len(log)
        if log[end:end + 1] != b"\n":
            break
        argv.append(os.fsdecode(log[length.end():end]))
        end += 1
    if not header or len(argv) != int(header[1]):
        raise ValueError(f"a stand-in call log with no whole record at byte {at}")
    return argv, end


def called(log, *args):
    """How many calls of a stand-in's call log had exactly these arguments after the program."""
    return [argv[1:] for argv in calls(log)].count(list(args))

