"""The texts SX writes, built piece by piece, for exact comparisons of its output."""

CONFIRM_QUESTION = "Do you wish confirmation for each file (Y/N) ? "
WIPED = "Wiped clear. Deleted."


def summary(pattern, action="Wipe", count=1, value=0, government=False, subdirectories=False):
    """The summary block for the settings given."""
    several = "*" in pattern or "?" in pattern
    text = "Action:       %s the file%s%s%s\r\n" % (
        action, "s" if several else "", " using government specs." if government else "",
        ", including sub-directories" if subdirectories else "")
    text += ("Filenames:    " if several else "Filename:     ") + pattern + "\r\n"
    if action != "Wipe":
        return text
    text += "Wipe count:   %s\r\n" % format(count, ",")
    if government:
        text += "\r\nScrubix will write 1's, then write 0's, and finally write the\r\n"
        text += "hex value 'F6'" if value == 0xF6 else "decimal value '%d'" % value
        text += ".  Scrubix will then verify the last write operation\r\n"
    else:
        text += "Wipe value:   %d\r\n" % value
    return text


def confirmation(*echoes):
    """The confirmation question asked once per echoed answer, and its closing line end."""
    return "".join("\r\n" + CONFIRM_QUESTION + e for e in echoes) + "\r\n"


def head(name, log=False):
    """The head of a file's line."""
    return ("" if log else "\r") + "    " + name.lower() + " " * max(1, 13 - len(name))


def counted(name, repetitions, prefix=""):
    """The screen's counter of repeated wiping: the line rewritten after each repetition."""
    return "".join(head(name) + prefix + "Wiped clear %d time%s. " % (j, "s" if j > 1 else "")
                   for j in range(1, repetitions + 1))


def block(path, *lines):
    """A directory block: its heading and one line per file (or "  No files.")."""
    if not lines:
        lines = ("  No files.",)
    return "\r\nDirectory: " + path + "".join("\r\n" + line for line in lines) + "\r\n"


def file_question(read_only=False, action="Wipe"):
    if read_only:
        return "Read-only file; remove read-only restriction (Y/N) ? "
    return "- Do you wish to %s this file (Y/N) ? " % action


def question_width(read_only=False, action="Wipe"):
    if read_only:
        return 56
    return 36 + len(action)


def asked(name, result, retries=(), read_only=False, action="Wipe", log=False):
    """A file's line with confirm_each: the question (once per retried key, with its
    echo), the answer, the blanking on the screen, and the result."""
    question = file_question(read_only, action)
    text = ""
    for echo in retries:
        text += head(name, log) + question + echo + "\r\n"
    if log:
        return text + head(name, log) + result
    text += head(name) + question
    text += head(name) + " " * (question_width(read_only, action) + 1) + head(name)
    return text + result


REFUSAL = "Read-only file; wiping not allowed.\r\n" + " " * 20 + "Use /P option or XJ program."
