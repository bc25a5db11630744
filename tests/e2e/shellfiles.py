"""Reads back the shell files an install leaves: shell links and web links.

Shell link (.lnk), as far as target, working folder and hot key go (all
little-endian):
  0x00 header size, 0x4C        0x14 link flags       0x40 u16 hot key
  flag 0x01: an item id list follows the header: u16 size, then that many bytes
  flag 0x02: link info follows: u32 size, u32 header size, u32 flags,
             u32 volume id offset, u32 local base path offset,
             u32 network offset, u32 common path suffix offset,
             [u32 unicode local base path offset when header size >= 0x24]
  Offsets count from the start of the link info; the local base path is a
  zero-ended string in the ANSI code page (936 here).
  Then counted strings (u16 count, characters in UTF-16 when flag 0x80 is
  set, else ANSI): name 0x04, relative path 0x08, working folder 0x10.
"""
import struct

ANSI = "gbk"


def lnk_fields(data):
    """Target (link info's local base path), working folder and hot key of a shell link."""
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    fields = {"hotkey": struct.unpack_from("<H", data, 0x40)[0], "target": None,
              "workdir": None}
    pos = 0x4C
    if flags & 0x01:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & 0x02:
        fields["target"] = _local_base_path(data, pos)
        pos += struct.unpack_from("<I", data, pos)[0]
    # String data: counted strings in this order, each present when its flag is.
    unicode = flags & 0x80
    for flag, name in ((0x04, "name"), (0x08, "relative path"), (0x10, "workdir")):
        if not flags & flag:
            continue
        count = struct.unpack_from("<H", data, pos)[0]
        size = count * 2 if unicode else count
        raw = data[pos + 2:pos + 2 + size]
        text = raw.decode("utf-16-le") if unicode else raw.decode(ANSI)
        fields[name] = text.rstrip("\0")  # Wine counts the terminator too
        pos += 2 + size
    return fields


def _local_base_path(data, pos):
    _, header, info_flags, _, base = struct.unpack_from("<5I", data, pos)
    if not info_flags & 0x01:  # no local volume
        return None
    if header >= 0x24:
        wide = struct.unpack_from("<I", data, pos + 0x1C)[0]
        if wide:
            end = pos + wide
            while data[end:end + 2] != b"\0\0":
                end += 2
            return data[pos + wide:end].decode("utf-16-le")
    start = pos + base
    return data[start:data.index(b"\0", start)].decode(ANSI)


def url_target(data):
    """The URL of an Internet shortcut's [InternetShortcut] section."""
    section = None
    for line in data.decode(ANSI).splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.lower()
        elif section == "[internetshortcut]" and line.lower().startswith("url="):
            return line[4:]
    return None


def read_link(path):
    """A .url file's address, or a .lnk file's fields."""
    with open(path, "rb") as f:
        data = f.read()
    return url_target(data) if path.lower().endswith(".url") else lnk_fields(data)
