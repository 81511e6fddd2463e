#!/usr/bin/env python3
# Writes the seed corpus of search_index_fuzzer: index files after their
# stamp (what the harness takes), in the layout SearchIndex::Serialize
# writes (each seed is described plainly, with fixed-width arrays, and then
# packed as the file keeps it: rowids and model lengths as varints, makers
# and codes in the bits their counts need). Run again when that layout
# changes:
#   python3 fuzz/make_index_seeds.py fuzz/corpus/search_index_fuzzer
import struct
import sys

K = 67  # parameter columns


def u8(v): return struct.pack('<B', v)
def u64(v): return struct.pack('<Q', v)
def i32(v): return struct.pack('<i', v)
def arr(fmt, vals): return u64(len(vals)) + b''.join(struct.pack('<' + fmt, v) for v in vals)
def text(s): return u64(len(s)) + s
def texts(items): return u64(len(items)) + b''.join(text(s) for s in items)


def index(records, rowids, firm_of, firms, models, kinds, columns,
          irregular=(), memos=(), utf8=(), extra=None, extra_utf8=None):
    b = u64(records) + i32(K)
    starts, chars = [0], b''
    for m in models:
        chars += m
        starts.append(len(chars))
    b += arr('q', rowids) + arr('I', firm_of) + texts(firms) + text(chars) + arr('I', starts)
    b += arr('B', kinds)
    for c in range(K):
        width, codes, values, offers = columns.get(c, (1, [0] * records, [], None))
        if offers is None:
            offers = [0] * (len(values) + 1)
        fmt = {1: 'B', 2: 'H', 4: 'I'}[width]
        raw = b''.join(struct.pack('<' + fmt, x) for x in codes)
        b += u8(width) + u64(records) + arr('B', raw) + texts(values) + arr('I', offers)
    b += arr('I', list(irregular)) + texts(list(memos)) + texts(list(utf8))
    for c in range(K):
        b += texts((extra or {}).get(c, []))
    for c in range(K):
        b += texts((extra_utf8 or {}).get(c, []))
    return b


def varint(v):
    out = b''
    while v >= 0x80:
        out += bytes([(v & 0x7F) | 0x80])
        v >>= 7
    return out + bytes([v])


def packed(numbers, greatest):
    width = greatest.bit_length()
    acc, held, out = 0, 0, bytearray()
    for x in numbers:
        acc |= x << held
        held += width
        while held >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            held -= 8
    if held:
        out.append(acc & 0xFF)
    return u8(width) + text(bytes(out))


def pack(plain):
    """The plain description from index() in the file's own layout."""
    at = 0

    def take(fmt):
        nonlocal at
        v = struct.unpack_from(fmt, plain, at)
        at += struct.calcsize(fmt)
        return v[0]

    def take_arr(fmt):
        nonlocal at
        n = take('<Q')
        v = list(struct.unpack_from('<%d%s' % (n, fmt), plain, at))
        at += n * struct.calcsize(fmt)
        return v

    def take_text():
        nonlocal at
        n = take('<Q')
        v = plain[at:at + n]
        at += n
        return v

    def take_texts():
        return [take_text() for _ in range(take('<Q'))]

    records, params = take('<Q'), take('<i')
    rowids, firm_of, firms = take_arr('q'), take_arr('I'), take_texts()
    models, starts, kinds = take_text(), take_arr('I'), take_arr('B')
    out = u64(records) + i32(params)
    steps = b''.join(varint(((r << 1) ^ (r >> 63)) & 0xFFFFFFFFFFFFFFFF) if i == 0
                     else varint(r - rowids[i - 1] - 1) for i, r in enumerate(rowids))
    out += text(steps) + packed(firm_of, max(len(firms) - 1, 0)) + texts(firms) + text(models)
    out += text(b''.join(varint(starts[i + 1] - starts[i]) for i in range(len(starts) - 1)))
    out += arr('B', kinds)
    for _ in range(K):
        width, rows, raw = take('<B'), take('<Q'), take_arr('B')
        fmt = {1: 'B', 2: 'H', 4: 'I'}[width]
        codes = list(struct.unpack('<%d%s' % (rows, fmt), bytes(raw)))
        values, offers = take_texts(), take_arr('I')
        out += packed(codes, len(values)) + texts(values) + arr('I', offers)
    return out + plain[at:]


def main(folder):
    seeds = {}
    seeds['empty'] = index(0, [], [], [], [], [], {})
    # Two regular records and an irregular one.
    cols = {0: (1, [1, 2, 0], [b'GSM 900', b'DCS'], [0, 1, 1]),
            1: (1, [1, 1, 0], [b'2003'], [0, 2]),
            66: (1, [1, 0, 0], [b'\xc4\xe0'], [0, 1])}
    seeds['three'] = index(3, [1, 2, 5], [0, 1, 0], [b'Nokia', b'Siemens'], [b'3310', b'C35', b'x'],
                           [1, 1, 0], cols, [2], [b'01:GSM|'], [b''], {0: [b'GSM']})
    # Two-byte codes, and a memo with a character outside Windows-1251.
    values = [('v%d' % i).encode() for i in range(300)]
    codes = [299, 1, 5, 0]
    offers = [0] * 301
    for c in codes:
        if c:
            offers[c] += 1
    cols = {4: (2, codes, values, offers), 6: (1, [1, 1, 0, 0], [b'128&#215;160'], [0, 2])}
    seeds['wide_foreign'] = index(4, [3, 4, 9, 10], [0, 0, 0, 1], [b'F', b'G'],
                                  [b'a', b'b', b'', b'd?'], [1, 1, 1, 0], cols, [3],
                                  [b'1:M?ller|'], ['1:Müller|'.encode()], None,
                                  {1: ['Müller'.encode()]})
    for name, data in seeds.items():
        with open(f'{folder}/{name}', 'wb') as f:
            f.write(pack(data))


if __name__ == '__main__':
    main(sys.argv[1])
