// The console: the DOS key stream from a pipe, the break check, the cursor
// position request, and standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dos/console.h"
#include "platform/dos.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    int input[2] = {-1, -1};   // the program's standard input
    int output[2] = {-1, -1};  // its standard output

    void SetUp() override {
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe2(output, O_NONBLOCK), 0);
        machine_select(nullptr);
        ConsoleSetup setup;
        setup.input_fd = input[0];
        setup.output_fd = output[1];
        setup.error_fd = output[1];
        console_setup(setup);
        dos_reset(2);
    }

    void TearDown() override {
        for (int fd : {input[0], input[1], output[0], output[1]})
            if (fd >= 0) close(fd);
        console_setup(ConsoleSetup());
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(write(input[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }

    // Standard output and error on a terminal, the test's pipes behind it.
    void on_terminal() {
        ConsoleSetup setup;
        setup.input_fd = input[0];
        setup.output_fd = output[1];
        setup.error_fd = output[1];
        setup.output_is_terminal = true;
        setup.error_is_terminal = true;
        console_setup(setup);
    }

    void end_input() {
        close(input[1]);
        input[1] = -1;
    }

    std::string written() {
        console_flush();
        return sent();
    }

    // What has reached standard output so far, held output left where it is.
    std::string sent() {
        std::string out;
        char buffer[512];
        ssize_t n;
        while ((n = read(output[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        return out;
    }
};

TEST_F(ConsoleTest, EachByteIsAKeyAndTheEndOfInputIsCtrlC) {
    type(std::string("y\0\x44\r", 4));
    end_input();
    EXPECT_TRUE(dos_key_waiting());
    EXPECT_EQ(dos_read_key(), 'y');
    EXPECT_EQ(dos_read_key(), 0x00);  // an extended key: 00h and its scan code (F10)
    EXPECT_EQ(dos_read_key(), 0x44);
    dos_flush_keys();  // a script's answers are no type-ahead
    EXPECT_TRUE(dos_key_waiting());
    EXPECT_EQ(dos_read_key(), '\r');
    EXPECT_FALSE(dos_key_waiting());                              // at the end no key is waiting ...
    for (int i = 0; i < 3; i++) EXPECT_EQ(dos_read_key(), 0x03);  // ... and every read gives Ctrl-C
}

// A script's answers as Unix text: each case a stream, the reads made of it
// ('k' a one-key read, 'l' a key of a line, 'w' a key test) and what they
// give (a key test gives '+' or '-').
struct AnswerCase {
    const char* stream;
    size_t length;
    const char* reads;
    const char* gives;
    size_t gives_length;
};

TEST_F(ConsoleTest, UnixLineEndsAnswerAsEnterAndArePassedOverAfterAKey) {
    const AnswerCase cases[] = {
        {"y\nn\n", 4, "kkk", "yn\x03", 3},    // two questions, then the end
        {"y\n", 2, "ll", "y\r", 2},           // a line: LF is Enter
        {"y\r\n", 3, "llk", "y\r\x03", 3},    // CR LF is one Enter
        {"\n\n", 2, "ll", "\r\r", 2},         // two empty lines
        {"y\r\nn", 4, "llk", "y\rn", 3},      // a line, then a key after its CR LF
        {"y\n\nn", 4, "kkk", "y\nn", 3},      // only the first LF goes
        {"\nx", 2, "kk", "\nx", 2},           // an LF no key read came before is a key
        {"y\r", 2, "kk", "y\r", 2},           // CR after a key stays a key
        {"\0\n\n", 3, "kkk", "\0\n\x03", 3},  // scan code 0Ah is no line end; the LF after it goes
        {"\0\n\n", 3, "lll", "\0\n\r", 3},    // in a line too
        {"y\nn", 3, "kwk", "y+n", 3},         // a key test passes the LF over
        {"y\n", 2, "kw", "y-", 2},            // and sees no key behind it
        {"y\n", 2, "lw", "y+", 2},            // but after a key of a line it is Enter
    };
    for (const AnswerCase& c : cases) {
        console_setup(ConsoleSetup());
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        ASSERT_EQ(write(pipe_fds[1], c.stream, c.length), static_cast<ssize_t>(c.length));
        close(pipe_fds[1]);
        ConsoleSetup setup;
        setup.input_fd = pipe_fds[0];
        setup.output_fd = output[1];
        setup.error_fd = output[1];
        console_setup(setup);
        std::string got;
        for (const char* r = c.reads; *r; r++) {
            if (*r == 'w')
                got += dos_key_waiting() ? '+' : '-';
            else
                got += static_cast<char>(*r == 'l' ? dos_read_line_key() : dos_read_key());
        }
        EXPECT_EQ(got, std::string(c.gives, c.gives_length))
            << "stream " << std::string(c.stream, c.length) << " reads " << c.reads;
        close(pipe_fds[0]);
    }
}

TEST_F(ConsoleTest, AKeyReadPastTheEndIsNoAnswer) {
    type("y");
    end_input();
    EXPECT_EQ(dos_read_key(), 'y');
    EXPECT_FALSE(console_input_ran_out());
    EXPECT_FALSE(dos_key_waiting());  // a key test at the end answers nothing ...
    EXPECT_FALSE(console_input_ran_out());
    EXPECT_EQ(dos_read_key(), 0x03);  // ... a key read does
    EXPECT_TRUE(console_input_ran_out());
    EXPECT_EXIT(dos_exit(0), ::testing::ExitedWithCode(1), "^standard input ended before the question was answered\n$");
    EXPECT_EXIT(dos_exit(7), ::testing::ExitedWithCode(7), "standard input ended before the question was answered");
}

TEST_F(ConsoleTest, HandleZeroReadsTheStream) {
    type("abc");
    end_input();
    char buffer[8];
    uint16_t done = 0;
    ASSERT_EQ(dos_read(0, buffer, sizeof buffer, &done), DosError::ok);
    EXPECT_EQ(std::string(buffer, done), "abc");
    ASSERT_EQ(dos_read(0, buffer, sizeof buffer, &done), DosError::ok);
    EXPECT_EQ(done, 0);
}

TEST_F(ConsoleTest, ACtrlCAtTheHeadEndsTheProgramAtCharacterOutput) {
    // The break ends a run with 130, never with the success its exit code
    // had so far; a larger exit code stays.
    static uint8_t code = 7;
    dos_set_break_exit_code(&code);
    // Each child types its own Ctrl-C: the pipe is shared.
    EXPECT_EXIT(
        {
            type("\x03");
            dos_put_char('x');
        },
        ::testing::ExitedWithCode(130), "");
    code = 200;
    EXPECT_EXIT(
        {
            type("\x03");
            dos_key_waiting();
        },
        ::testing::ExitedWithCode(200), "");
    EXPECT_EQ(written(), "^C\r\n^C\r\n");
    // A 07h read takes the Ctrl-C as a key; nothing ends.
    type("\x03"
         "after");
    EXPECT_EQ(dos_read_key(), 0x03);
    dos_put_char('x');
    EXPECT_TRUE(dos_key_waiting());
    EXPECT_EQ(dos_read_key(), 'a');
    EXPECT_EQ(written(), "x");
}

TEST_F(ConsoleTest, TheBreakShowsAndFlushesWhatWasWritten) {
    static uint8_t code = 1;
    dos_set_break_exit_code(&code);
    EXPECT_EXIT(
        {
            dos_put_char('a');
            type("\x03");
            dos_put_char('b');
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_EQ(written(), "a^C\r\n");
}

TEST_F(ConsoleTest, TheCursorPositionRequestIsAnsweredWithRow25) {
    type("k");
    end_input();
    const char request[] = "\x1b[6n";
    for (const char* p = request; *p; p++) dos_put_char(static_cast<uint8_t>(*p));
    // The reply comes first, one key each; flushing drops what is left of it.
    std::string reply;
    for (int i = 0; i < 4; i++) reply += static_cast<char>(dos_read_key());
    EXPECT_EQ(reply, "\x1b[25");
    dos_flush_keys();
    EXPECT_EQ(dos_read_key(), 'k');
    // Redirected output is raw: the request itself is passed on.
    EXPECT_EQ(written(), "\x1b[6n");
}

TEST_F(ConsoleTest, OutputIsRawUnlessATerminalShowsIt) {
    const char bytes[] = "\x82\xc9\xcd\r\n";
    uint16_t done;
    ASSERT_EQ(dos_write(1, bytes, 5, &done), DosError::ok);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(written(), std::string(bytes, 5));
    ConsoleSetup setup;
    setup.input_fd = input[0];
    setup.output_fd = output[1];
    setup.output_is_terminal = true;
    console_setup(setup);
    ASSERT_EQ(dos_write(1, bytes, 5, &done), DosError::ok);
    EXPECT_EQ(written(), "\xc3\xa9\xe2\x95\x94\xe2\x95\x90\r\n");  // é ╔ ═
    // Near misses of the request: an attribute the ANSI driver lacked (it
    // changes nothing), an ESC [ broken off (shown as text); then the request.
    for (const char* p = "\x1b[6m\x1b[\x1b[6n"; *p; p++) dos_put_char(static_cast<uint8_t>(*p));
    EXPECT_EQ(written(), "\xe2\x86\x90[");
    EXPECT_EQ(dos_read_key(), 0x1b);
}

TEST_F(ConsoleTest, TextOutputIsUtf8LinesAsATerminalShowsThem) {
    struct TextCase {
        const char* written;
        const char* text;
    };
    const TextCase cases[] = {
        {"caf\x82\r\n", "caf\xc3\xa9\n"},                                // code page 437 as UTF-8, CR LF as LF
        {"a\nb\r\n", "a\nb\n"},                                          // LF alone ends a line too
        {"[N]\b\by\r\n", "[y]\n"},                                       // a backspace goes one cell back
        {"\b\bab\r\n", "ab\n"},                                          // never before the line's start
        {"\r12  \b\b\r9  \b\b\r    \rDone\r\n", "Done\n"},               // a count in place, cleared
        {"x\x07y\r\n", "xy\n"},                                          // the bell shows nothing
        {"\xc9\xcd\xbb\r\n", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"},  // box drawing
        {"half  ", "half"},                                              // an unfinished line goes at the end
        {"Paused\r      \r", ""},                                        // and a line blanked out shows nothing
    };
    for (const TextCase& c : cases) {
        ConsoleSetup setup;
        setup.input_fd = input[0];
        setup.output_fd = output[1];
        setup.error_fd = output[1];
        setup.text_output = true;
        console_setup(setup);
        uint16_t done;
        ASSERT_EQ(dos_write(1, c.written, static_cast<uint16_t>(std::strlen(c.written)), &done), DosError::ok);
        console_end();
        EXPECT_EQ(sent(), c.text) << c.written;
    }
    // Standard error likewise, each line sent as it ends.
    const char error_text[] = "Title\r\n\r\nrest";
    console_write(ConsoleStream::error, error_text, sizeof error_text - 1);
    EXPECT_EQ(sent(), "Title\n\n");
    console_end();
    EXPECT_EQ(sent(), "rest");
}

TEST_F(ConsoleTest, ControlBytesShowAsGlyphsOnATerminal) {
    // Only the controls the console acts on reach the terminal as they are;
    // the rest show as the PC shows them, an ESC that starts no sequence of
    // the ANSI driver's too.
    ConsoleSetup setup;
    setup.input_fd = input[0];
    setup.output_fd = output[1];
    setup.output_is_terminal = true;
    console_setup(setup);
    const char bytes[] = "\x01\x07\x08\x09\x0c\x1b\x9b\x7f\r\n";
    uint16_t done;
    ASSERT_EQ(dos_write(1, bytes, 10, &done), DosError::ok);
    EXPECT_EQ(written(),
              "\xe2\x98\xba\x07\x08\x09\xe2\x99\x80\xe2\x86\x90\xc2\xa2\xe2\x8c\x82\r\n");  // ☺ ♀ ← ¢ ⌂
}

TEST_F(ConsoleTest, TheAnsiDriversSequencesAreTranslatedAndNoOtherReachesTheTerminal) {
    on_terminal();
    const std::string esc = "\xe2\x86\x90";  // how ESC shows: ←
    struct Case {
        std::string program;
        std::string terminal;
    } cases[] = {
        // What the driver understood, in the terminal's words.
        {"\x1b[5;10H", "\x1b[5;10H"},
        {"\x1b[12;3f", "\x1b[12;3H"},
        {"\x1b[H\x1b[;7H\x1b[0;0f", "\x1b[1;1H\x1b[1;7H\x1b[1;1H"},
        {"\x1b[A\x1b[3B\x1b[12C\x1b[0D", "\x1b[1A\x1b[3B\x1b[12C\x1b[1D"},
        {"\x1b[99999A", "\x1b[999A"},
        {"\x1b[s\x1b[u", "\x1b"
                         "7\x1b"
                         "8"},
        {"\x1b[2J", "\x1b[2J\x1b[H"},
        {"\x1b[K\x1b[0K", "\x1b[K\x1b[K"},
        {"\x1b[m\x1b[1;34;47m\x1b[0;5;7;8;4m", "\x1b[0m\x1b[1;34;47m\x1b[0;5;7;8;4m"},
        // Attributes the driver lacked change nothing.
        {"\x1b[38;2;1;2;3mA", "\x1b[1mA"},
        {"\x1b[90;100mA", "A"},
        {"\x1b[=7h\x1b[=7l\x1b[?7h\x1b[=3h", "\x1b[?7h\x1b[?7l\x1b[?7h"},
        // Everything else shows as text.
        {"\x1b]0;title\x07", esc + "]0;title\x07"},
        {"\x1b"
         "c",
         esc + "c"},
        {"\x1b[1J\x1b[2K\x1b[1;2;3H", esc + "[1J" + esc + "[2K" + esc + "[1;2;3H"},
        {"\x1b[0;68;\"dir\";13p", esc + "[0;68;\"dir\";13p"},
        {"\x1b[?1049h\x1b[>c\x1bP1$q\x1b\\", esc + "[?1049h" + esc + "[>c" + esc + "P1$q" + esc + "\\"},
        {"\x1b[5\x1b[2J", esc + "[5\x1b[2J\x1b[H"},
        {"\x1b\x1b[K", esc + "\x1b[K"},
        {"\x1b[" + std::string(30, '1') + "m", esc + "[" + std::string(24, '1') + std::string(6, '1') + "m"},
        {"\x1b[12\r\n", esc + "[12\r\n"},
    };
    uint16_t done;
    for (const Case& c : cases) {
        ASSERT_EQ(dos_write(1, c.program.data(), static_cast<uint16_t>(c.program.size()), &done), DosError::ok);
        EXPECT_EQ(written(), c.terminal) << c.program;
    }
    // Standard error is filtered alike, and answers no request.
    ASSERT_EQ(dos_write(2, "\x1b]2;x\x07\x1b[6n\x1b[1m", 14, &done), DosError::ok);
    EXPECT_EQ(sent(), esc + "]2;x\x07" + esc + "[6n\x1b[1m");
    // A sequence left unfinished at the end shows as text.
    ASSERT_EQ(dos_write(1, "end\x1b[3", 6, &done), DosError::ok);
    console_end();
    EXPECT_EQ(sent(), "end" + esc + "[3");
}

TEST_F(ConsoleTest, RedirectedOutputIsGatheredAndKeepsItsOrderWithStandardError) {
    dos_put_char('1');
    uint16_t done;
    EXPECT_EQ(dos_write(2, "2", 1, &done), DosError::ok);
    dos_put_char('3');
    dos_current_drive();  // another service sends nothing held only a moment
    EXPECT_EQ(sent(), "12");
    EXPECT_EQ(dos_write(2, "4", 1, &done), DosError::ok);
    EXPECT_EQ(sent(), "34");
    // Held longer than a tenth of a second, it goes out at the next service.
    dos_put_char('5');
    usleep(120000);
    dos_current_drive();
    EXPECT_EQ(sent(), "5");
    // A full block goes out by itself.
    std::string block(70000, 'x');
    for (char c : block) dos_put_char(static_cast<uint8_t>(c));
    EXPECT_EQ(sent().size(), 65536u);
    EXPECT_EQ(written().size(), block.size() - 65536u);
}

TEST_F(ConsoleTest, TerminalOutputGoesBeforeWhatCouldShowOrDependOnIt) {
    // Whether a write to the terminal is held a while or sent at once, it
    // is out before each of these.
    on_terminal();
    type("kl");
    uint16_t done;
    struct Step {
        const char* name;
        void (*run)();
        const char* written_by_it;
    };
    const Step steps[] = {
        {"standard error",
         [] {
             uint16_t n = 0;
             EXPECT_EQ(dos_write(2, "E", 1, &n), DosError::ok);
         },
         "E"},
        {"a key read", [] { EXPECT_EQ(dos_read_key(), 'k'); }, ""},
        {"a read of handle 0",
         [] {
             char c = 0;
             uint16_t got = 0;
             EXPECT_EQ(dos_read(0, &c, 1, &got), DosError::ok);
             EXPECT_EQ(c, 'l');
         },
         ""},
        {"discarding type-ahead", [] { dos_flush_keys(); }, ""},
    };
    for (const Step& step : steps) {
        dos_put_char('a');
        ASSERT_EQ(dos_write(1, "bc", 2, &done), DosError::ok);
        dos_put_char('d');
        step.run();
        EXPECT_EQ(sent(), std::string("abcd") + step.written_by_it) << step.name;
    }
    dos_put_char('z');
    EXPECT_EXIT({ dos_exit(3); }, ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(sent(), "z");  // the child's copy, sent at its end
}

TEST_F(ConsoleTest, ACtrlCTypedDuringOutputToATerminalEndsTheProgram) {
    // On a terminal the break check looks for typed keys now and then; a
    // Ctrl-C typed after one look is taken at an output soon after.
    static uint8_t code = 9;
    dos_set_break_exit_code(&code);
    ConsoleSetup setup;
    setup.input_fd = input[0];
    setup.output_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setup.keys_from_terminal = true;
    ASSERT_GE(setup.output_fd, 0);
    console_setup(setup);
    EXPECT_EXIT(
        {
            dos_put_char('x');  // looks: nothing typed
            type("\x03");
            for (;;) dos_put_char('x');
        },
        ::testing::ExitedWithCode(130), "");
    close(setup.output_fd);
}

}  // namespace
