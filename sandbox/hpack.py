"""HPACK header compression (RFC 7541): a full decoder and a small encoder.

The decoder reads every representation a client may send: indexed fields, literals with and
without indexing, never-indexed literals, dynamic table size updates, and Huffman-coded
strings. The encoder writes literals without indexing, so it never touches its peer's table.
"""

from __future__ import annotations

from sandbox.huffman_code import CODES, EOS

STATIC_TABLE = (
    (":authority", ""), (":method", "GET"), (":method", "POST"), (":path", "/"),
    (":path", "/index.html"), (":scheme", "http"), (":scheme", "https"), (":status", "200"),
    (":status", "204"), (":status", "206"), (":status", "304"), (":status", "400"),
    (":status", "404"), (":status", "500"), ("accept-charset", ""),
    ("accept-encoding", "gzip, deflate"), ("accept-language", ""), ("accept-ranges", ""),
    ("accept", ""), ("access-control-allow-origin", ""), ("age", ""), ("allow", ""),
    ("authorization", ""), ("cache-control", ""), ("content-disposition", ""),
    ("content-encoding", ""), ("content-language", ""), ("content-length", ""),
    ("content-location", ""), ("content-range", ""), ("content-type", ""), ("cookie", ""),
    ("date", ""), ("etag", ""), ("expect", ""), ("expires", ""), ("from", ""), ("host", ""),
    ("if-match", ""), ("if-modified-since", ""), ("if-none-match", ""), ("if-range", ""),
    ("if-unmodified-since", ""), ("last-modified", ""), ("link", ""), ("location", ""),
    ("max-forwards", ""), ("proxy-authenticate", ""), ("proxy-authorization", ""),
    ("range", ""), ("referer", ""), ("refresh", ""), ("retry-after", ""), ("server", ""),
    ("set-cookie", ""), ("strict-transport-security", ""), ("transfer-encoding", ""),
    ("user-agent", ""), ("vary", ""), ("via", ""), ("www-authenticate", ""),
)
STATIC_NAME_INDEX = {}
for _index, (_name, _value) in enumerate(STATIC_TABLE, start=1):
    STATIC_NAME_INDEX.setdefault(_name, _index)

ENTRY_OVERHEAD = 32
DEFAULT_TABLE_SIZE = 4096

# (bit length, code) -> symbol, for decoding one bit at a time.
_DECODE = {(length, code): symbol for symbol, (code, length) in enumerate(CODES)}
_LONGEST_CODE = max(length for _, length in CODES)


class HpackError(Exception):
    """A header block that breaks the encoding rules (a COMPRESSION_ERROR in HTTP/2)."""


def encode_integer(value: int, prefix_bits: int, first_byte_flags: int) -> bytes:
    limit = (1 << prefix_bits) - 1
    if value < limit:
        return bytes([first_byte_flags | value])
    out = bytearray([first_byte_flags | limit])
    value -= limit
    while value >= 128:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def decode_integer(data: bytes, pos: int, prefix_bits: int) -> tuple[int, int]:
    """Returns (value, position after it)."""
    if pos >= len(data):
        raise HpackError("truncated integer")
    limit = (1 << prefix_bits) - 1
    value = data[pos] & limit
    pos += 1
    if value < limit:
        return value, pos
    shift = 0
    while True:
        if pos >= len(data):
            raise HpackError("truncated integer")
        byte = data[pos]
        pos += 1
        value += (byte & 0x7F) << shift
        shift += 7
        if shift > 63:
            raise HpackError("integer too large")
        if not byte & 0x80:
            return value, pos


def huffman_encode(raw: bytes) -> bytes:
    out = bytearray()
    accumulator, bits = 0, 0
    for byte in raw:
        code, length = CODES[byte]
        accumulator = (accumulator << length) | code
        bits += length
        while bits >= 8:
            bits -= 8
            out.append((accumulator >> bits) & 0xFF)
    if bits:
        # Pad with the most significant bits of EOS, which are all ones.
        out.append(((accumulator << (8 - bits)) | ((1 << (8 - bits)) - 1)) & 0xFF)
    return bytes(out)


def huffman_decode(encoded: bytes) -> bytes:
    out = bytearray()
    code, length = 0, 0
    for byte in encoded:
        for shift in range(7, -1, -1):
            code = (code << 1) | ((byte >> shift) & 1)
            length += 1
            symbol = _DECODE.get((length, code))
            if symbol is None:
                if length > _LONGEST_CODE:
                    raise HpackError("invalid Huffman code")
                continue
            if symbol == EOS:
                raise HpackError("EOS symbol inside a Huffman string")
            out.append(symbol)
            code, length = 0, 0
    # What is left must be padding: fewer than 8 bits, all ones.
    if length > 7 or code != (1 << length) - 1:
        raise HpackError("invalid Huffman padding")
    return bytes(out)


def _decode_string(data: bytes, pos: int) -> tuple[bytes, int]:
    if pos >= len(data):
        raise HpackError("truncated string")
    huffman = bool(data[pos] & 0x80)
    length, pos = decode_integer(data, pos, 7)
    if pos + length > len(data):
        raise HpackError("string runs past the header block")
    raw = data[pos:pos + length]
    return (huffman_decode(raw) if huffman else raw), pos + length


def _encode_string(raw: bytes, huffman: bool) -> bytes:
    if huffman:
        coded = huffman_encode(raw)
        return encode_integer(len(coded), 7, 0x80) + coded
    return encode_integer(len(raw), 7, 0x00) + raw


class Decoder:
    """Decodes the header blocks of one connection, keeping its dynamic table."""

    def __init__(self, max_table_size: int = DEFAULT_TABLE_SIZE):
        self.settings_limit = max_table_size
        self.max_size = max_table_size
        self.size = 0
        self.dynamic: list[tuple[bytes, bytes]] = []  # newest first

    def _entry(self, index: int) -> tuple[bytes, bytes]:
        if index <= 0:
            raise HpackError("index 0")
        if index <= len(STATIC_TABLE):
            name, value = STATIC_TABLE[index - 1]
            return name.encode(), value.encode()
        index -= len(STATIC_TABLE) + 1
        if index >= len(self.dynamic):
            raise HpackError("index beyond the dynamic table")
        return self.dynamic[index]

    def _evict_to(self, limit: int) -> None:
        while self.size > limit and self.dynamic:
            name, value = self.dynamic.pop()
            self.size -= len(name) + len(value) + ENTRY_OVERHEAD

    def _add(self, name: bytes, value: bytes) -> None:
        entry_size = len(name) + len(value) + ENTRY_OVERHEAD
        if entry_size > self.max_size:
            self.dynamic.clear()
            self.size = 0
            return
        self._evict_to(self.max_size - entry_size)
        self.dynamic.insert(0, (name, value))
        self.size += entry_size

    def decode(self, block: bytes) -> list[tuple[bytes, bytes]]:
        """Returns the header fields in order; raises HpackError on a malformed block."""
        fields = []
        pos = 0
        seen_field = False
        while pos < len(block):
            first = block[pos]
            if first & 0x80:
                index, pos = decode_integer(block, pos, 7)
                fields.append(self._entry(index))
                seen_field = True
            elif first & 0x40:
                name, value, pos = self._literal(block, pos, 6)
                self._add(name, value)
                fields.append((name, value))
                seen_field = True
            elif first & 0x20:
                if seen_field:
                    raise HpackError("table size update after a header field")
                size, pos = decode_integer(block, pos, 5)
                if size > self.settings_limit:
                    raise HpackError("table size update above the advertised limit")
                self.max_size = size
                self._evict_to(size)
            else:  # without indexing (0000) or never indexed (0001)
                name, value, pos = self._literal(block, pos, 4)
                fields.append((name, value))
                seen_field = True
        return fields

    def _literal(self, block: bytes, pos: int, prefix: int) -> tuple[bytes, bytes, int]:
        index, pos = decode_integer(block, pos, prefix)
        if index:
            name = self._entry(index)[0]
        else:
            name, pos = _decode_string(block, pos)
        value, pos = _decode_string(block, pos)
        return name, value, pos


class Encoder:
    """Encodes response headers as literals without indexing (no state shared with the peer)."""

    def __init__(self, huffman: bool = False):
        self.huffman = huffman

    def encode(self, fields: list[tuple[str, str]]) -> bytes:
        out = bytearray()
        for name, value in fields:
            lower = name.lower()
            index = STATIC_NAME_INDEX.get(lower, 0)
            out += encode_integer(index, 4, 0x00)
            if not index:
                out += _encode_string(lower.encode("latin-1"), self.huffman)
            out += _encode_string(value.encode("latin-1"), self.huffman)
        return bytes(out)
