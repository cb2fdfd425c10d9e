#!/usr/bin/env python3
"""How often each byte value stands in ordinary files: the table the search
core picks its filter bytes by (kByteFrequency, platform/common/far_text.cpp).

    scripts/byte-frequencies.py > table.inc

Four kinds of files, 8 MB of each at most, weigh alike: text (the system's
documentation and licences, lines ended by CR LF as DOS keeps them), source
code (C headers, Perl and Python modules), programs and libraries (ELF), and
Japanese text in Shift-JIS (the Japanese manual pages and message catalogues,
converted from UTF-8, CR LF). A byte's value is 8 x log2 of its share in
2^24 bytes (1..255; 0: never seen): eight steps to a doubling, so that
PrepareFarText can add two bytes' shares on the same scale. Run by hand on a
Debian machine; the numbers move a little from machine to machine, and the
search finds the same matches with any table (only its speed depends on it).
"""
import glob
import gzip
import math
import os
import struct
import sys

LIMIT = 8 << 20  # bytes of each kind
EACH = LIMIT // 64  # bytes of one file at most, so that no file outweighs the rest


def files(patterns):
    for pattern in patterns:
        for name in sorted(glob.glob(pattern, recursive=True)):
            if os.path.isfile(name) and not os.path.islink(name):
                yield name


def contents(name):
    try:
        with open(name, 'rb') as f:
            data = f.read()
        return gzip.decompress(data) if name.endswith('.gz') else data
    except (OSError, EOFError, gzip.BadGzipFile):
        return b''


def gather(patterns, convert):
    out = bytearray()
    for name in files(patterns):
        data = convert(contents(name))
        out += data[:EACH]
        if len(out) >= LIMIT:
            break
    return bytes(out[:LIMIT])


def dos_lines(data):
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def text(data):
    return dos_lines(data) if data and b'\0' not in data[:4096] else b''


def source(data):
    return data if data and b'\0' not in data[:4096] else b''


def program(data):
    return data if data[:4] == b'\x7fELF' else b''


def shift_jis(data):
    try:
        decoded = data.decode('utf-8')
    except UnicodeDecodeError:
        return b''
    return dos_lines(decoded.encode('cp932', errors='ignore'))


def translations(data):
    """The translated messages of a GNU message catalogue (.mo)."""
    if len(data) < 20 or struct.unpack('<I', data[:4])[0] != 0x950412de:
        return b''
    count, _, table = struct.unpack('<III', data[8:20])
    out = bytearray()
    for i in range(count):
        length, at = struct.unpack('<II', data[table + 8 * i:table + 8 * i + 8])
        out += data[at:at + length] + b'\n'
    return bytes(out)


def japanese(data):
    return shift_jis(translations(data) if data[:4] == b'\xde\x12\x04\x95' else data)


KINDS = {
    'text': (['/usr/share/doc/**/*.txt', '/usr/share/doc/**/README*', '/usr/share/doc/**/copyright',
              '/usr/share/doc/**/changelog*.gz', '/usr/share/common-licenses/*'], text),
    'source': (['/usr/include/**/*.h', '/usr/share/perl/**/*.pm', '/usr/lib/python3*/**/*.py'],
               source),
    'programs': (['/usr/bin/*', '/usr/lib/x86_64-linux-gnu/*.so*'], program),
    'japanese': (['/usr/share/man/ja/**/*.gz', '/usr/share/locale/ja/LC_MESSAGES/*.mo'], japanese),
}


def main():
    share = [0.0] * 256
    for kind, (patterns, convert) in KINDS.items():
        data = gather(patterns, convert)
        sys.stderr.write('%s: %d bytes\n' % (kind, len(data)))
        if not data:
            sys.exit('no %s files found' % kind)
        counts = [0] * 256
        for b in data:
            counts[b] += 1
        for b in range(256):
            share[b] += counts[b] / len(data) / len(KINDS)
    values = [0 if s == 0 else max(1, min(255, round(8 * math.log2(s * (1 << 24))))) for s in share]
    for row in range(16):
        line = ' '.join(('%d,' % v).ljust(4) for v in values[row * 16:row * 16 + 16])
        print('    %s  // %Xx' % (line, row))  # as clang-format lays it out


if __name__ == '__main__':
    main()
