#!/usr/bin/env python3
"""The core's UTF-8 decoder against Python's bytes.decode('utf-8', 'replace').

Feeds every file of the given folders and a number of random inputs (drawn from the byte
classes that matter to a UTF-8 decoder) through utf8_batch in one run and compares each answer.
"""
import argparse
import os
import random
import struct
import subprocess
import sys

# Lead bytes, boundaries and the bytes that are never valid: where decoders go wrong.
POOLS = [
    range(0x00, 0x80), range(0x80, 0xC0), [0xC0, 0xC1], range(0xC2, 0xE0), [0xE0, 0xED, 0xEF],
    range(0xE1, 0xF0), [0xF0, 0xF4], [0xF1, 0xF2, 0xF3], range(0xF5, 0x100),
    [0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF],
]


def random_input(rng):
    out = bytearray()
    for _ in range(rng.randrange(0, 40)):
        if rng.random() < 0.3:
            cp = rng.choice([rng.randrange(0x80), rng.randrange(0x800), rng.randrange(0x10000),
                             rng.randrange(0x110000)])
            if 0xD800 <= cp < 0xE000:
                cp = 0xFFFD
            encoded = chr(cp).encode('utf-8')
            if rng.random() < 0.3:
                encoded = encoded[:rng.randrange(len(encoded) + 1)]  # cut short
            out += encoded
        else:
            out.append(rng.choice(rng.choice(POOLS)))
    return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True, help='the utf8_batch program')
    parser.add_argument('--random', type=int, default=5000, help='random inputs to add')
    parser.add_argument('--seed', type=int, default=8)
    parser.add_argument('folders', nargs='*', help='folders of inputs (a fuzz corpus)')
    args = parser.parse_args()

    inputs = []
    for folder in args.folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, 'rb') as f:
                    inputs.append(f.read())
    files = len(inputs)
    rng = random.Random(args.seed)
    inputs += [random_input(rng) for _ in range(args.random)]

    request = b''.join(struct.pack('<I', len(b)) + b for b in inputs)
    run = subprocess.run([args.tool], input=request, stdout=subprocess.PIPE, check=True)
    answers, pos = [], 0
    while pos < len(run.stdout):
        (n,) = struct.unpack_from('<I', run.stdout, pos)
        answers.append(run.stdout[pos + 4:pos + 4 + n])
        pos += 4 + n
    if len(answers) != len(inputs):
        sys.exit(f'utf8_batch answered {len(answers)} of {len(inputs)} inputs')
    for data, answer in zip(inputs, answers):
        expected = data.decode('utf-8', 'replace').encode('utf-8')
        if answer != expected:
            sys.exit(f'differs from Python for {data.hex(" ")}:\n'
                     f'  core   {answer.hex(" ")}\n  python {expected.hex(" ")}')
    print(f'{len(inputs)} inputs ({files} from files, {args.random} random) decode as Python does')


if __name__ == '__main__':
    main()
