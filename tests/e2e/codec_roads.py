"""The sample product built with --codec zstd (kelvo_setup_zstd.exe): a copy
whose one payload is cut short, and one with a byte changed, are damaged
installers (exit 4, nothing left); the setup itself installs silently, every
file byte for byte, with its uninstall entry."""
import os

import pefile

import checks
from checks import EXIT, read_log, silent, win_log

INSTALL_DIR = "C:\\Zstd Apps"


def cut_copy(road, type_name, payload_id):
    """The setup with one payload's resource entry shortened by a third:
    the installer is handed a zstd stream cut short."""
    pe = pefile.PE(road.args.zstd_exe, fast_load=False)
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.name is None or str(kind.name) != type_name:
            continue
        for entry in kind.directory.entries:
            if entry.id == payload_id:
                found += [leaf.data.struct for leaf in entry.directory.entries]
    assert len(found) == 1, f"resource {type_name} {payload_id} found {len(found)} times"
    image = bytearray(pe.__data__)
    size_at = found[0].get_file_offset() + 4  # IMAGE_RESOURCE_DATA_ENTRY.Size
    size = int.from_bytes(image[size_at:size_at + 4], "little")
    image[size_at:size_at + 4] = (size - size // 3).to_bytes(4, "little")
    copy = os.path.join(road.args.work, "kelvo_setup_zstd-cut-payload.exe")
    with open(copy, "wb") as f:
        f.write(image)
    return copy


def flipped_copy(road, payload_id):
    """The setup with one byte changed in the middle of one payload."""
    with open(os.path.join(checks.packed(road, "packed-zstd"), f"{payload_id}.zst"), "rb") as f:
        stream = f.read()
    copy = os.path.join(road.args.work, "kelvo_setup_zstd-changed-payload.exe")
    return checks.flipped_copy(road.args.zstd_exe, stream, copy)


def zstd_silent(road):
    session = road.session
    before = checks.machine_state(session)
    src, type_name, payload_id = checks.last_payload(road.args.manifest)
    for what, copy in (("cut", cut_copy(road, type_name, payload_id)),
                       ("changed", flipped_copy(road, payload_id))):
        log, log_arg = win_log(road, f"zstd-{what}")
        code = silent(road, f"the zstd setup with a {what} payload", log_arg, "/D=" + INSTALL_DIR, exe=copy)
        text = read_log(log)
        assert code == EXIT["Damaged"], f"a {what} zstd payload: exit code {code}\n{text}"
        assert "damaged" in text and src.split("\\")[-1] in text, \
            f"a {what} zstd payload: the log does not name {src} as damaged\n{text}"
        checks.unchanged(before, checks.machine_state(session), f"the zstd setup with a {what} payload")

    code = silent(road, "kelvo_setup_zstd.exe /S", "/D=" + INSTALL_DIR, exe=road.args.zstd_exe)
    assert code == EXIT["Installed"], f"kelvo_setup_zstd.exe /S exited with {code}"
    checks.product_tree(session, INSTALL_DIR, road.args.stage, road.args.manifest)
    checks.registration(session, INSTALL_DIR, auto_start=True)
    print(f"installed {INSTALL_DIR}\\Obelin from zstd payloads: every file as staged, entry and Run value")


ROADS = {
    "zstd_silent": (zstd_silent, 240, {}),
}
