"""The texts RX writes, built from their parts, for exact comparisons in the tests."""

import datetime

CRLF = b"\r\n"
BELL = b"\x07"

WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
MONTHS = ["   ", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
          "Dec"]


def commas(n):
    return "{:,}".format(n)


def time_text(time_word):
    hour, minute = time_word // 2048, (time_word // 32) % 64
    if hour > 23:
        hour = 0
    if minute > 59:
        minute = 0
    half = "am" if hour < 12 else "pm"
    if hour > 12:
        hour -= 12
    if hour == 0:
        hour = 12
    return "%2d:%02d %s" % (hour, minute, half)


def date_text(date_word):
    month, day, year = (date_word // 32) % 16, date_word % 32, date_word // 512 + 1980
    if not 1 <= month <= 12:
        return " " * 13
    try:
        weekday = WEEKDAYS[(datetime.date(year, month, day).weekday() + 1) % 7]
    except ValueError:
        weekday = "   "
    return "%s %s %2d %02d" % (weekday, MONTHS[month], day, year % 100)


def display_name(name11):
    """'?', the name bytes 1-7 up to a blank, '.', the extension up to a blank."""
    name = name11[1:8].split(b" ")[0].split(b"\0")[0]
    ext = name11[8:11].split(b" ")[0].split(b"\0")[0]
    text = b"?" + name
    if name11[8:9] not in (b" ", b"\0"):
        text += b"." + ext
    return text


def lower(data):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in data)


def listing(entry, long_name=None):
    """The listing line of an erased entry (a rawfat Entry), with its line ends; a long name
    found for it follows after two blanks, cut to end in column 79 ("..." where it is cut)."""
    name = lower(display_name(entry.name11)).ljust(12)
    size = commas(entry.size).rjust(10)
    # A size too wide for its field is written whole, apart from the name.
    if not size.startswith(" ") and not name.endswith(b" "):
        size = " " + size
    line = (b"   " + name + size.encode() + b" bytes  " +
            time_text(entry.time).encode() + b"  " + date_text(entry.date).encode())
    if long_name is not None:
        room = 79 - 2 - len(line)
        shown = long_name.encode("cp437", "replace").replace(b"?", b"_")
        if len(shown) > room:
            shown = shown[:room - 3] + b"..."
        line += b"  " + shown
    return CRLF + line + CRLF


def revived(entry, first):
    """The name as the restoration shows it: "'" + the name with its first character, lower."""
    name = display_name(entry.name11)
    return b"'" + lower(first.encode("latin-1") + name[1:])


def automatic_turn(entry, first, long_name=None):
    return listing(entry, long_name) + b"\r" + revived(entry, first) + b"' Revivexed." + CRLF


def clear_line(n):
    return b"\r" + b" " * n + b"\r"


def summary(directory, spec, erased, revivable=None):
    out = (b"Directory of " + directory.encode() + CRLF +
           b"   Erased file specification: " + spec.encode() + CRLF +
           b"   Number of erased files: " + commas(erased).encode() + CRLF)
    if revivable is not None:
        out += b"   Number that can be Revivexed: " + commas(revivable).encode() + CRLF
    return out


EXPLAIN_AUTOMATIC = (CRLF + b"   Erased files lose the first character of their names." + CRLF +
                     b"   Revivex will automatically replace them." + CRLF)
EXPLAIN_ASKED = (CRLF + b"   Erased files lose the first character of their names." + CRLF +
                 b"   After selecting each file to Revivex, you will be" + CRLF +
                 b"   asked to supply the missing character." + CRLF)

NOT_POSSIBLE = (b"It is not possible to Revivex this file" + CRLF +
                b"Its data space is being used by another file" + CRLF)
UNTOLD = (b"It is not possible to Revivex this file" + CRLF +
          b"Its first cluster cannot be told on this disk" + CRLF)
PRESS_ANY_KEY = b"Press any key to continue..."
YES_NO = b"Revivex this file (Y/N) ? "
ASK = clear_line(55) + b"Enter the first character of the filename: "


def offer(first):
    """The question that offers the first character a long name gives, for Enter."""
    return (clear_line(60) + b"Enter the first character of the filename (Enter for " +
            first.encode("latin-1") + b"): ")


IN_USE = (b"' is already used by another file or directory" + CRLF +
          b"Please choose a different first character." + CRLF)
NO_SPACE = CRLF + CRLF + b"This disk has no more space to assign to the erased files" + CRLF + BELL
NO_UNIQUE = b"There is no unique first character available to name the file" + CRLF
READ_ERROR = CRLF + b" ERROR" + BELL + b" reading Directory" + CRLF
WRITE_ERROR = CRLF + CRLF + b" ERROR writing Directory" + CRLF + BELL

USAGE = (b"    RX [filespec] [/A]" + CRLF + CRLF + b"Switch" + CRLF +
         b"    /A  Run in automatic (non-interactive) mode" + CRLF)
