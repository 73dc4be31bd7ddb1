// The read-back comparison of the verify pass and the line it writes at the
// first difference.  The console's standard output goes to a pipe here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine.h"
#include "dos/console.h"
#include "utillib/frame.h"

namespace {

// Standard output of the console into a pipe, no keys.
class CapturedConsole {
public:
    CapturedConsole() {
        if (pipe(output_) != 0) output_[0] = output_[1] = -1;
        input_ = open("/dev/null", O_RDONLY);
        ConsoleSetup setup;
        setup.input_fd = input_;
        setup.output_fd = output_[1];
        console_setup(setup);
        exit_code = 0;
    }

    ~CapturedConsole() {
        console_setup(ConsoleSetup{});
        if (output_[1] >= 0) close(output_[1]);
        if (output_[0] >= 0) close(output_[0]);
        if (input_ >= 0) close(input_);
    }

    bool ready() const { return output_[0] >= 0 && input_ >= 0; }

    // Everything written so far (the lines here fit the pipe).
    std::string text() {
        console_flush();
        close(output_[1]);
        output_[1] = -1;
        std::string all;
        char chunk[256];
        ssize_t n;
        while ((n = read(output_[0], chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
        return all;
    }

private:
    int output_[2] = {-1, -1};
    int input_ = -1;
};

struct CompareCase {
    uint8_t log;
    uint16_t cluster;   // 0: the system area
    int difference_at;  // -1: none
    int result;
    const char* line;
};

const CompareCase CASES[] = {
    {1, 301, 0, 1, "301st cluster: Verify Error\r\n"},
    {1, 1000, 2046, 1, "1,000th cluster: Verify Error\r\n"},
    {0, 301, 17, 1, "st cluster: Verify Error\r\n"},  // the number is already on the line
    {1, 0, 511, 1, "System area: Verify Error\r\n"},
    {0, 0, 3, 1, ": Verify Error\r\n"},  // "System area" is already on the line
    {1, 12, -1, 0, ""},
    {0, 0, -1, 0, ""},
};

TEST(CompareWithValue, ReportsTheFirstDifferenceOnce) {
    for (const CompareCase& c : CASES) {
        CapturedConsole console;
        ASSERT_TRUE(console.ready());
        DiskWipeSettings settings{};
        std::vector<uint8_t> buffer(2048, 0xF6);
        if (c.difference_at >= 0) {
            buffer[static_cast<size_t>(c.difference_at)] = 0xF7;
            buffer[static_cast<size_t>(c.difference_at) + 1] = 0;  // not reported again
        }
        settings.cluster_buffer = buffer.data();
        settings.cluster_bytes = 2048;
        settings.log = c.log;
        EXPECT_EQ(compare_with_value(settings, 0xF6, 2048, c.cluster), c.result) << c.line;
        EXPECT_EQ(console.text(), c.line);
        EXPECT_EQ(exit_code, c.result);
    }
}

TEST(CompareWithValue, LooksOnlyAtTheCountGiven) {
    CapturedConsole console;
    ASSERT_TRUE(console.ready());
    DiskWipeSettings settings{};
    std::vector<uint8_t> buffer(2048, 9);
    buffer[512] = 0;
    settings.cluster_buffer = buffer.data();
    settings.log = 1;
    EXPECT_EQ(compare_with_value(settings, 9, 512, 0), 0);
    EXPECT_EQ(compare_with_value(settings, 9, 513, 0), 1);
    EXPECT_EQ(console.text(), "System area: Verify Error\r\n");
}

}  // namespace
