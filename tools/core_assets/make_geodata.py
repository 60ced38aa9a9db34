#!/usr/bin/env python3
"""Writes the four geo databases the app ships for the core.

The core needs "GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat" and "ASN.mmdb" in
its home folder before it starts; the app copies them there from its assets on
the first start, and the user replaces them later with full downloads
(resources page, geo data updates). What ships is small and in the formats the
core reads:

- "GEOIP.metadb" and "ASN.mmdb": MaxMind DB files (binary format 2.0, IPv6
  tree, 24-bit records) whose tree answers "not found" for every address;
- "GEOIP.dat": a GeoIP list (protocol buffers) with the entry "PRIVATE": the
  loopback, private, link-local and shared address ranges;
- "GEOSITE.dat": a GeoSite list with the entry "PRIVATE": "localhost" and the
  "local" domain.

Usage: make_geodata.py <output folder>
"""

import ipaddress
import os
import struct
import sys

# Fixed, so that the output is the same on every build.
BUILD_EPOCH = 1767225600  # 2026-01-01T00:00:00Z

PRIVATE_RANGES = [
    "0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
    "172.16.0.0/12", "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32",
    "::1/128", "fc00::/7", "fe80::/10", "ff00::/8",
]


# --- MaxMind DB -------------------------------------------------------------

def _mmdb_control(kind, size):
    """Control byte(s) of a data field: kind 1..15, payload size."""
    if size < 29:
        size_bits, extra = size, b""
    elif size < 29 + 256:
        size_bits, extra = 29, bytes([size - 29])
    elif size < 285 + 65536:
        size_bits, extra = 30, struct.pack(">H", size - 285)
    else:
        size_bits, extra = 31, struct.pack(">I", size - 65821)[1:]
    if kind <= 7:
        return bytes([(kind << 5) | size_bits]) + extra
    return bytes([size_bits, kind - 7]) + extra


def _mmdb_uint(kind, value):
    payload = value.to_bytes((value.bit_length() + 7) // 8, "big") if value else b""
    return _mmdb_control(kind, len(payload)) + payload


def _mmdb_encode(value):
    if isinstance(value, str):
        data = value.encode("utf-8")
        return _mmdb_control(2, len(data)) + data
    if isinstance(value, dict):
        out = _mmdb_control(7, len(value))
        for key, item in value.items():
            out += _mmdb_encode(key) + _mmdb_encode(item)
        return out
    if isinstance(value, list):
        return _mmdb_control(11, len(value)) + b"".join(_mmdb_encode(v) for v in value)
    kind, number = value  # ("uint16" | "uint32" | "uint64", n)
    return _mmdb_uint({"uint16": 5, "uint32": 6, "uint64": 9}[kind], number)


def maxmind_db(database_type, description):
    node_count = 1
    # One node whose records both say "not found" (the value node_count).
    tree = struct.pack(">I", node_count)[1:] * 2
    metadata = {
        "binary_format_major_version": ("uint16", 2),
        "binary_format_minor_version": ("uint16", 0),
        "build_epoch": ("uint64", BUILD_EPOCH),
        "database_type": database_type,
        "description": {"en": description},
        "ip_version": ("uint16", 6),
        "languages": ["en"],
        "node_count": ("uint32", node_count),
        "record_size": ("uint16", 24),
    }
    return tree + bytes(16) + b"\xab\xcd\xefMaxMind.com" + _mmdb_encode(metadata)


# --- protocol buffers ---------------------------------------------------------

def _varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _field_bytes(number, data):
    return _varint((number << 3) | 2) + _varint(len(data)) + data


def _field_varint(number, value):
    return _varint(number << 3) + _varint(value)


def geoip_list():
    cidrs = b""
    for text in PRIVATE_RANGES:
        network = ipaddress.ip_network(text)
        cidrs += _field_bytes(2, _field_bytes(1, network.network_address.packed)
                              + _field_varint(2, network.prefixlen))
    entry = _field_bytes(1, b"PRIVATE") + cidrs
    return _field_bytes(1, entry)


def geosite_list():
    full, domain = 3, 2  # Domain.Type
    domains = (_field_bytes(2, _field_varint(1, full) + _field_bytes(2, b"localhost"))
               + _field_bytes(2, _field_varint(1, domain) + _field_bytes(2, b"local")))
    return _field_bytes(1, _field_bytes(1, b"PRIVATE") + domains)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "GEOIP.metadb": maxmind_db("GeoLite2-Country", "Velnor VPN starter country database"),
        "ASN.mmdb": maxmind_db("GeoLite2-ASN", "Velnor VPN starter ASN database"),
        "GEOIP.dat": geoip_list(),
        "GEOSITE.dat": geosite_list(),
    }
    for name, data in files.items():
        path = os.path.join(out, name)
        with open(path + ".tmp", "wb") as handle:
            handle.write(data)
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
