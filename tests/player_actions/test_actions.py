"""The show's answers to events: trigger kinds, the show-wide list, slide timers and
every action code, checked through the frames, tones and exit the headless machine
records."""

import unittest

import showrun as s
from showrun import slide, stop

# Slide 1 waits for an event; what its list claims goes to "Hit" (slide 3), anything
# else moves on to the next slide, "Miss".
def hit_or_miss(trigger, extra=""):
    return (extra + slide("Start", "action on=%s do=goto to=slide:3" % trigger, "own-actions yes")
            + stop("Miss") + stop("Hit"))


class Triggers(unittest.TestCase):
    CASES = [
        # trigger, key, claimed
        ("function:F3", "F3", True), ("function:F3", "F4", False),
        ("function:any", "Shift-F1", True), ("function:Shift-F3", "Ctrl-F3", True),
        ("function:Shift-F3", "Alt-F3", True), ("function:any", "Up", False),
        ("cursor:any", "Up", True), ("cursor:any", "Ins", False), ("cursor:any", "Tab", True),
        ("cursor:any", "Shift-Tab", True), ("cursor:any", "Ctrl-PgUp", True),
        ("cursor:any", "Ctrl-Home", True), ("cursor:any", "Enter", False),
        ("cursor:Ins", "Ins", True), ("cursor:any", "F1", False),
        ("edit:any", "Ins", True), ("edit:any", "Del", True), ("edit:any", "Enter", True),
        ("edit:any", "Esc", True), ("edit:any", "Backspace", True), ("edit:any", "Up", False),
        ("edit:any", "Ctrl-A", False), ("edit:Ctrl-A", "Ctrl-A", True),
        ("punct:any", "Space", True), ("punct:any", "!", True), ("punct:any", "~", True),
        ("punct:any", "@", True), ("punct:any", "a", False), ("punct:any", "0", False),
        ("punct:'!'", "?", False),
        ("lower:any", "q", True), ("lower:any", "Q", False), ("lower:'q'", "q", True),
        ("upper:any", "Q", True), ("upper:any", "q", False),
        ("letter:'a'", "a", True), ("letter:'a'", "A", True), ("letter:'a'", "b", False),
        ("letter:any", "Z", True), ("letter:any", "0x0082", False), ("letter:any", "5", False),
        ("digit:any", "7", True), ("digit:any", "x", False), ("digit:'7'", "8", False),
        ("class:alnum", "x", True), ("class:alnum", "9", True), ("class:alnum", "!", False),
        ("class:control", "Up", True), ("class:control", "F1", True), ("class:control", "a", False),
        ("class:char", "a", True), ("class:char", "Enter", False),
        ("class:key", "F1", True), ("class:key", "a", True), ("class:key", "Esc", True),
        ("class:not-timer", "a", True), ("11:17", "a", False), ("11:0", "a", False),
        ("12", "a", False), ("0", "a", False), ("timer:any", "a", False), ("idle", "a", False),
    ]

    def test_kinds_against_keys(self):
        stage = s.Stage(self)
        for trigger, key, claimed in self.CASES:
            with self.subTest(trigger=trigger, key=key):
                stage.show("SHOW.PVX", hit_or_miss(trigger))
                run = stage.play(keys=["20 " + key])
                self.assertEqual(run.slides(), ["Start", "Hit" if claimed else "Miss"])
                self.assertEqual(run.exit(), (20, "0"))

    def test_idle_timeout(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", hit_or_miss("idle", "idle 2\n"))
        run = stage.play(keys=[])
        # The first frame at tick 18; 36 ticks without a key give the idle event.
        self.assertEqual(run.summary(), [("F", 18, "Start"), ("F", 54, "Hit"), ("X", 54, "0")])
        # A key the slide's list does not claim moves on before that.
        run = stage.play(keys=["30 x"])
        self.assertEqual(run.slides(), ["Start", "Miss"])

    def test_slide_timer_trigger(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "timer 10", "action on=slide-timer do=goto to=slide:3")
                   + stop("Miss") + stop("Hit"))
        run = stage.play()
        self.assertEqual(run.summary(), [("F", 18, "Start"), ("F", 28, "Hit"), ("X", 28, "0")])

    def test_first_matching_record_wins(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "action on=letter:any do=goto to=slide:2",
                                     "action on=letter:'k' do=goto to=slide:3")
                   + stop("First") + stop("Second"))
        self.assertEqual(stage.play(keys=["20 k"]).slides(), ["Start", "First"])


class SlideTimers(unittest.TestCase):
    def test_a_slide_without_a_list_shows_for_its_timer(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "timer 36") + slide("Two", "timer 0")
                   + slide("Three", "timer 5", "seek-a"))
        run = stage.play()
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 54, "Two"), ("F", 54, "Three"),
                                         ("X", 59, "0")])

    def test_keys_wait_through_the_timer_for_the_next_slide(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "timer 20")
                   + slide("Two", "action on=letter:'g' do=goto to=slide:4") + stop("Miss")
                   + stop("Hit"))
        run = stage.play(keys=["25 g"])
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 38, "Two"), ("F", 38, "Hit"),
                                         ("X", 38, "0")])

    def test_a_slide_may_discard_waiting_keys(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "timer 20")
                   + slide("Two", "clear-typein", "action on=letter:'g' do=goto to=slide:4")
                   + stop("Miss") + stop("Hit"))
        run = stage.play(keys=["25 g"], idle_limit=30)
        self.assertEqual(run.slides(), ["One", "Two"])
        self.assertEqual(run.result.code, 124)

    def test_its_own_timer_unclaimed_does_nothing(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "timer 5", "own-actions yes") + slide("Two"))
        run = stage.play(idle_limit=40)
        self.assertEqual(run.summary(), [("F", 18, "One"), ("X", 40, "idle")])
        run = stage.play(keys=["30 x"])
        self.assertEqual(run.slides(), ["One", "Two"])

    def test_break_during_the_timer_ends_the_show_with_the_error_tone(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "timer 100") + slide("Two"))
        run = stage.play(keys=["30 Break"])
        # The break is drawn at once, then the tone sounds from the next tick on.
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 30, "One"), ("F", 30, "One"),
                                         ("T", 31, s.ERROR, 1), ("X", 32, "0")])


    def test_a_break_during_a_tone_lets_it_play_out_then_ends_the_show(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:any do=goto to=next tone=20:40")
                   + slide("Two"))
        run = stage.play(keys=["20 a", "25 Break"])
        tones = [t for t in run.summary() if t[0] in ("T", "X")]
        # The note sounds its 20 ticks from the next tick boundary; the break is
        # taken after it, with the error tone.
        # Note 40 is the fifth base divisor, 51608, three octaves up: 6451.
        self.assertEqual(tones, [("T", 21, 6451, 20),
                                 ("T", 42, s.ERROR, 1), ("X", 43, "0")])


class ShowWideList(unittest.TestCase):
    def test_the_slide_list_first_then_the_show_wide_one(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "action on=letter:'a' do=goto to=slide:3")
                   + stop("Next") + stop("Slide list") + stop("Show list")
                   + "global\naction on=letter:any do=goto to=slide:4\n")
        for key, shown in (("a", "Slide list"), ("b", "Show list"), ("Enter", "Next")):
            with self.subTest(key=key):
                self.assertEqual(stage.play(keys=["20 " + key]).slides(), ["Start", shown])

    def test_a_slide_without_its_own_list_ignores_the_show_wide_one(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "timer 0", "own-actions no") + slide("Next")
                   + "global\naction on=slide-timer do=end\n")
        self.assertEqual(stage.play().slides(), ["Start", "Next"])

    def test_pass_to_the_show_wide_list(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "action on=letter:'p' do=pass")
                   + stop("Next") + stop("Show list")
                   + "global\naction on=letter:'p' do=goto to=slide:3\n"
                   + "action on=letter:'n' do=pass\n")
        self.assertEqual(stage.play(keys=["20 p"]).slides(), ["Start", "Show list"])
        # From the show-wide list itself, pass goes to the next slide.
        self.assertEqual(stage.play(keys=["20 n"]).slides(), ["Start", "Next"])


class Navigation(unittest.TestCase):
    def test_goto_targets(self):
        stage = s.Stage(self)
        # Slide 2 is where the show starts.
        show = ("current 2\n" + stop("One") + slide(
            "Two", "action on=letter:'n' do=goto to=next", "action on=letter:'p' do=goto to=prev",
            "action on=letter:'e' do=goto to=end", "action on=letter:'f' do=goto to=1",
            "action on=letter:'v' do=goto to=4", "action on=letter:'t' do=goto to=slide:3",
            "action on=letter:'z' do=goto to=slide:4", "action on=letter:'g' do=11 to=next",
            "action on=letter:'h' do=13 to=slide:1")
            + stop("Three"))
        stage.show("SHOW.PVX", show)
        # to=slide:4 names no slide; target 4 is no slide either.
        cases = [("n", ["Two", "Three"]), ("p", ["Two", "One"]), ("e", ["Two"]), ("f", ["Two"]),
                 ("v", ["Two"]), ("t", ["Two", "Three"]), ("z", ["Two"]), ("g", ["Two", "Three"]),
                 ("h", ["Two", "One"])]
        for key, shown in cases:
            with self.subTest(key=key):
                run = stage.play(keys=["20 " + key])
                self.assertEqual(run.slides(), shown)
                self.assertEqual(run.exit(), (20, "0"))

    def test_previous_from_the_first_and_next_from_the_last_end_the_show(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:'p' do=goto to=prev")
                   + slide("Two", "action on=letter:'n' do=goto to=next"))
        self.assertEqual(stage.play(keys=["20 p"]).summary(), [("F", 18, "One"), ("X", 20, "0")])
        run = stage.play(keys=["20 x", "30 n"])
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "Two"), ("X", 30, "0")])

    def test_call_and_return(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:'c' do=call to=slide:3",
                                     "action on=letter:'r' do=return")
                   + slide("Two") + slide("Three", "action on=letter:'c' do=call to=next",
                                          "action on=letter:'r' do=return")
                   + slide("Four", "action on=letter:'r' do=return"))
        run = stage.play(keys=["20 c", "21 c", "22 r", "23 r", "24 r"])
        self.assertEqual(run.slides(), ["One", "Three", "Four", "Three", "One"])
        self.assertEqual(run.exit(), (24, "0"))  # nothing left to return to

    def test_ninety_eight_calls_and_no_more(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:'c' do=call to=slide:1") + slide("Two"))
        calls = ["%d c" % (20 + i) for i in range(98)]
        run = stage.play(keys=calls + ["200 x"])
        self.assertEqual(run.slides(), ["One"] * 99 + ["Two"])
        self.assertEqual(run.exit(), (200, "0"))
        run = stage.play(keys=calls + ["200 c"])
        self.assertEqual(run.slides(), ["One"] * 99)
        self.assertEqual(run.exit(), (200, "0"))

    def test_end_action_and_its_tone(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:'e' do=end tone=2:45") + slide("Two"))
        run = stage.play(keys=["20 e"])
        # Note 45: the base divisor of its step (9: 38652) shifted by its octave (3).
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "One"),
                                         ("T", 21, 38652 >> 3, 2), ("X", 23, "0")])

    def test_tones_of_actions(self):
        stage = s.Stage(self)
        for tone, expected in (("low", (s.LOW, 1)), ("error", (s.ERROR, 1)), ("none", None),
                               ("1:0", (65023, 1)), ("200:12", (65023 >> 1, 200))):
            with self.subTest(tone=tone):
                stage.show("SHOW.PVX", slide("One", "action on=letter:any do=goto to=next tone=" + tone)
                           + stop("Two"))
                run = stage.play(keys=["20 a"], idle_limit=300)
                self.assertEqual(run.slides(), ["One", "Two"])
                self.assertEqual(run.tones(), [expected] if expected else [])


class Consulting(unittest.TestCase):
    SHOW = (slide("One", "action on=letter:'k' do=consult to=slide:3",
                  "action on=letter:'s' do=consult to=0", "action on=letter:'n' do=consult to=next",
                  "action on=letter:'p' do=consult to=prev", "action on=letter:'v' do=consult to=4",
                  "action on=letter:'x' do=consult to=slide:5")
            + slide("Two", "action on=letter:'k' do=goto to=slide:5", "action on=letter:'n' do=goto to=slide:4")
            + slide("Three", "action on=letter:'k' do=goto to=slide:4",
                    "action on=letter:'p' do=consult to=prev", "action on=letter:'m' do=consult to=prev")
            + stop("Four")
            + slide("Five", "action on=letter:'x' do=consult to=next", "action on=slide-timer do=end"))

    def test_another_slides_list_answers(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", self.SHOW)
        cases = [("k", ["One", "Four"]),   # slide 3's list
                 ("n", ["One", "Four"]),   # the slide after One: Two
                 ("m", ["One", "Two"])]    # nothing claims it anywhere: the next slide
        for key, shown in cases:
            with self.subTest(key=key):
                self.assertEqual(stage.play(keys=["20 " + key]).slides(), shown)

    def test_consulting_that_leads_nowhere_ends_the_show(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", self.SHOW)
        # s: the current slide's own list again and again, 99 passes; p: the slide before
        # the first; v: target 4; x: Five's next slide does not exist.
        for key in ("s", "p", "v", "x"):
            with self.subTest(key=key):
                self.assertEqual(stage.play(keys=["20 " + key]).summary(),
                                 [("F", 18, "One"), ("X", 20, "0")])

    def test_ninety_nine_passes(self):
        # Slide k's list sends the event on to slide k + 1: pass k looks at slide k. The
        # answer on the 99th slide is reached on the 99th pass; on the 100th, never.
        def show(answering):
            slides = [slide("Slide %d" % k, "action on=letter:'q' do=consult to=slide:%d" % (k + 1))
                      for k in range(1, answering)]
            slides.append(slide("Slide %d" % answering,
                                "action on=letter:'q' do=goto to=slide:%d" % (answering + 1)))
            return "".join(slides) + stop("Hit")
        stage = s.Stage(self)
        stage.show("SHOW.PVX", show(99))
        self.assertEqual(stage.play(keys=["20 q"]).slides(), ["Slide 1", "Hit"])
        stage.show("SHOW.PVX", show(100))
        self.assertEqual(stage.play(keys=["20 q"]).summary(), [("F", 18, "Slide 1"), ("X", 20, "0")])


class ActionTimers(unittest.TestCase):
    def test_start_timer_posts_the_numbered_timer(self):
        stage = s.Stage(self)
        for trigger, claimed in (("timer:3", True), ("timer:any", True), ("timer:4", False)):
            with self.subTest(trigger=trigger):
                stage.show("SHOW.PVX", slide("One", "action on=letter:'a' do=start-timer timer=3",
                                             "action on=%s do=goto to=slide:3" % trigger)
                           + stop("Next") + stop("Hit"))
                run = stage.play(keys=["20 a"])
                self.assertEqual(run.slides(), ["One", "Hit" if claimed else "Next"])
                self.assertEqual(run.exit(), (20, "0"))

    def test_timer_zero_is_a_slide_timer_of_1023_ticks(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("One", "action on=letter:'a' do=start-timer timer=0")
                   + slide("Two"))
        run = stage.play(keys=["20 a", "30 x"], idle_limit=1100)
        # The posted (3, 1023) is waited out as a slide timer, which the list does not
        # claim; the x typed meanwhile is then taken.
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 1043, "Two"), ("X", 1043, "0")])


class TypeIn(unittest.TestCase):
    def show(self, length):
        return ("draw-items 1\ntypein \"%s\"\ntypein-length %d\n" % ("abcdefghij" * 8, length)
                + slide("Line", "item typein 2 0", "action on=class:key do=typein"))

    def line(self, run):
        return run.record.last_frame().rows[2]

    def test_characters_fill_the_line_to_80(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", self.show(78))
        run = stage.play(keys=["20 X", "21 Y", "22 Z"], idle_limit=10)
        self.assertEqual(self.line(run), "abcdefghij" * 7 + "abcdefghXY")
        self.assertEqual(run.tones(), [(s.LOW, 1)])  # the 81st character
        self.assertEqual(run.record.tones()[0][0], 23)  # from the tick after the Z

    def test_backspace_and_other_keys(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", self.show(2))
        run = stage.play(keys=["20 Backspace", "25 q", "30 Backspace", "35 Backspace",
                               "40 Backspace", "45 Up", "50 F1"], idle_limit=10)
        self.assertEqual(self.line(run).rstrip(), "")
        # Each tone sounds from the tick after its frame.
        self.assertEqual(run.record.tones(), [(41, s.LOW, 1), (46, s.ERROR, 1), (51, s.ERROR, 1)])
        run = stage.play(keys=["20 Backspace", "25 q"], idle_limit=10)
        self.assertEqual(self.line(run).rstrip(), "aq")

    def test_a_slide_that_discards_keys_empties_the_line(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", "draw-items 1\ntypein \"old text\"\ntypein-length 8\n"
                   + slide("Line", "clear-typein", "item typein 2 0", "action on=class:char do=typein"))
        run = stage.play(keys=["20 n", "21 e", "22 w"], idle_limit=10)
        self.assertEqual(self.line(run).rstrip(), "new")


if __name__ == "__main__":
    s.main()
