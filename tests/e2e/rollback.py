"""Roads where the install does not finish: a cancel, a failed write, a
damaged installer and a killed run. Each compares the machine before the
Install press (or the run) with the machine after: files with their bytes,
the uninstall entry, the Run value and the shortcuts must be the same."""
import os
import signal

import checks
from checks import (EARLIER_DIR, ERROR_CAPTION, EXIT, EXTRACT_CAPTION, JOURNAL_KEY, QUESTION_CAPTION,
                    read_log, silent, win_log)

CANCEL_QUESTION = "确定要取消安装吗？"
DAMAGED = "安装程序已损坏，请重新下载。"
CANNOT_OPEN_TARGET = "压缩打开目标文件失败"


def last_huf(road):
    """The source and packed file of the installer's last payload."""
    source, _, payload_id = checks.last_payload(road.args.manifest)
    return source, f"{payload_id}.huf"


def damaged_copy(road, what, packed_name):
    """kelvo_setup.exe with one byte flipped inside one embedded resource;
    kept outside the prefix."""
    with open(os.path.join(checks.packed(road, "packed"), packed_name), "rb") as f:
        resource = f.read()
    copy = os.path.join(road.args.work, f"kelvo_setup-damaged-{what.replace(' ', '-')}.exe")
    return checks.flipped_copy(road.args.exe, resource, copy)


def start_install(road, inst, earlier):
    road.to_options(inst)
    inst.click("install")
    if earlier:
        _, window = inst.wait_message_box(QUESTION_CAPTION)
        inst.answer_message_box(window, "y")
    inst.wait_page("progress", shot="progress")


def cancel_install(road):
    """Close and Cancel on the progress page ask; No goes on, Yes undoes the
    install and quits with 1."""
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    start_install(road, inst, earlier=False)
    inst.click("close")
    box, window = inst.wait_message_box(QUESTION_CAPTION, shot="cancel-question")
    assert box[1] == CANCEL_QUESTION, f"the question reads {box[1]!r}"
    inst.answer_message_box(window, "n")
    inst.program.assert_running("after No to the cancel question")
    inst.click("cancel")
    _, window = inst.wait_message_box(QUESTION_CAPTION)
    inst.answer_message_box(window, "y")
    code = inst.wait_exit(30)
    assert code == EXIT["Cancelled"], f"Yes to the cancel question: exit code {code}"
    checks.unchanged(before, checks.machine_state(road.session), "the cancelled install")
    assert road.session.reg_values(JOURNAL_KEY) is None, "the journal's pointer stayed"


def cancel_reinstall(road):
    """A cancel over an earlier installation puts it back: files, entry, Run
    value and shortcuts."""
    before = checks.machine_state(road.session)
    assert before["uninstall entry"], "no earlier installation to put back"
    inst = road.open_welcome()
    start_install(road, inst, earlier=True)
    inst.click("cancel")
    _, window = inst.wait_message_box(QUESTION_CAPTION, shot="cancel-question")
    inst.answer_message_box(window, "y")
    code = inst.wait_exit(30)
    assert code == EXIT["Cancelled"], f"Yes to the cancel question: exit code {code}"
    checks.unchanged(before, checks.machine_state(road.session), "the cancelled reinstall")


def failed_install(road):
    """A file that cannot be put in place (a folder has its name) stops the
    install with one message and exit code 5; the earlier one is back."""
    blocked = road.session.unix_path(checks.product_dir(EARLIER_DIR) + "\\Data\\res07.dat")
    os.remove(blocked)
    os.mkdir(blocked)
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    start_install(road, inst, earlier=True)
    box, window = inst.wait_message_box(EXTRACT_CAPTION, timeout=60, shot="write-failed")
    assert box[1] == CANNOT_OPEN_TARGET, f"the message reads {box[1]!r}"
    inst.answer_message_box(window, "Return")
    code = inst.wait_exit(30)
    assert code == EXIT["WriteFailed"], f"the failed install exited with {code}"
    assert not inst.message_boxes(), f"more messages: {inst.message_boxes()}"
    checks.unchanged(before, checks.machine_state(road.session), "the failed install")


def damaged_silent(road):
    """Copies with a byte flipped in a payload, the checksum table or the
    install list: exit code 4, the log says why, nothing left behind."""
    before = checks.machine_state(road.session)
    last_src, last_packed = last_huf(road)
    for what, packed in (("payload", last_packed), ("checksum table", "checksums.txt"),
                         ("install list", "InstallFileList.xml")):
        copy = damaged_copy(road, what, packed)
        log, log_arg = win_log(road, "damaged-" + what.replace(" ", "-"))
        code = silent(road, f"the copy with a damaged {what}", log_arg, "/D=C:\\Damaged", exe=copy)
        text = read_log(log)
        assert code == EXIT["Damaged"], f"damaged {what}: exit code {code}\n{text}"
        assert "damaged" in text, f"damaged {what}: the log does not say so\n{text}"
        if what == "payload":
            assert last_src.split("\\")[-1] in text, f"the log does not name {last_src}\n{text}"
        checks.unchanged(before, checks.machine_state(road.session), f"the damaged {what}")


def killed_install(road):
    """A run killed before it could undo itself is undone by the next start,
    before its welcome page shows."""
    before = checks.machine_state(road.session)
    copy = damaged_copy(road, "killed payload", last_huf(road)[1])
    inst = road.installer(copy, "the damaged copy")
    inst.start()
    inst.main(timeout=60)
    inst.wait_page("welcome")
    start_install(road, inst, earlier=True)
    # The worker waits on its message before it would undo anything.
    box, _ = inst.wait_message_box(ERROR_CAPTION, timeout=60, shot="damaged")
    assert box[1] == DAMAGED, f"the message reads {box[1]!r}"
    assert len(inst.message_boxes()) == 1, f"messages: {inst.message_boxes()}"
    name = os.path.basename(copy)
    for pid, process, _ in road.session.processes():
        if process.lower() == name.lower():
            os.kill(pid, signal.SIGKILL)
    inst.program.wait_exit(30)
    assert road.session.reg_values(JOURNAL_KEY), "the killed run left no journal pointer"
    after_kill = checks.machine_state(road.session)
    assert after_kill != before, "the killed run had changed nothing: nothing to undo"

    # Opened to everyone meanwhile (Wine's rights follow the Unix mode), the
    # backup folder is no longer the administrators' alone: its journal is
    # not run, and every start stops with 5, changing nothing.
    pointer = road.session.reg_values(JOURNAL_KEY)["PendingInstall"]
    backup = road.session.unix_path(pointer)
    mode = os.stat(backup).st_mode & 0o777
    os.chmod(backup, 0o777)
    try:
        log, log_arg = win_log(road, "open-backup")
        code = silent(road, "/S over an open backup folder", log_arg)
        text = read_log(log)
        assert code == EXIT["WriteFailed"], f"the start over an open backup folder exited with {code}\n{text}"
        assert "the backup folder is not the administrators' alone" in text, f"the log does not say why\n{text}"
        checks.unchanged(after_kill, checks.machine_state(road.session), "a start over an open backup folder")
        assert road.session.reg_values(JOURNAL_KEY)["PendingInstall"] == pointer, "the pointer changed"
    finally:
        os.chmod(backup, mode)

    again = road.open_welcome()
    checks.unchanged(before, checks.machine_state(road.session), "the killed install, once undone")
    assert road.session.reg_values(JOURNAL_KEY) is None, "the journal's pointer stayed"
    road.close_confirmed(again, "after the undo")


ROADS = {
    "cancel_install": (cancel_install, 180, {}),
    "cancel_reinstall": (cancel_reinstall, 180, {"installed": True}),
    "failed_install": (failed_install, 180, {"installed": True}),
    "damaged_silent": (damaged_silent, 240, {"installed": True}),
    "killed_install": (killed_install, 180, {"installed": True}),
}
