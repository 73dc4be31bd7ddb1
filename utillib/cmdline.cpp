// Cutting the command tail into argument words and switch words.
#include "utillib/cmdline.h"

#include "utillib/console.h"
#include "utillib/frame.h"

char* arg_words[ARG_WORDS_MAX];
int16_t arg_count = 0;
char* switch_words[SWITCH_WORDS_MAX];
int16_t switch_count = 0;

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

bool is_quote(char c) { return c == '"' || c == '\''; }

char* skip_separators(char* p) {
    while (is_separator(*p)) ++p;
    return p;
}

// The closing partner of the quote at `p`, or nullptr.
char* closing_quote(char* p) {
    for (char* q = p + 1; *q != '\0'; ++q)
        if (*q == *p) return q;
    return nullptr;
}

// Records a word in its table when there is room for it; gives its slot.
char** record_word(bool is_switch, char* word) {
    if (is_switch) {
        if (switch_count >= SWITCH_WORDS_MAX) return nullptr;
        switch_words[switch_count] = word;
        return &switch_words[switch_count++];
    }
    if (arg_count >= ARG_WORDS_MAX) return nullptr;
    arg_words[arg_count] = word;
    return &arg_words[arg_count++];
}

// The quoted text at `open` (which has a partner at `close`) becomes the
// word in `slot`; gives where the next word may start.
char* take_quoted(char** slot, char* open, char* close) {
    if (slot != nullptr) *slot = open + 1;
    *close = '\0';
    return skip_separators(close + 1);
}

}  // namespace

void reset_command_line() {
    for (char*& word : arg_words) word = nullptr;
    for (char*& word : switch_words) word = nullptr;
    arg_count = 0;
    switch_count = 0;
}

void split_words(char* tail) {
    char* p = skip_separators(tail);
    while (*p != '\0') {
        bool is_switch = false;
        if (*p == switch_char) {
            *p = '\0';
            ++p;
            is_switch = true;
        }
        char** slot = record_word(is_switch, p);

        // A word that opens with a quote that closes later is the quoted text.
        if (is_quote(*p)) {
            char* close = closing_quote(p);
            if (close != nullptr) {
                p = take_quoted(slot, p, close);
                continue;
            }
            ++p;  // an unmatched quote is an ordinary character
        }

        // The rest of the word: up to the end, a separator, switch_char or a
        // quote; an unmatched quote stays in the word.
        for (;;) {
            while (*p != '\0' && !is_separator(*p) && *p != switch_char && !is_quote(*p)) ++p;
            if (!is_quote(*p)) break;
            char* close = closing_quote(p);
            if (close == nullptr) {
                ++p;
                continue;
            }
            // The quote ends this word; the quoted text is a new argument word.
            char* open = p;
            *open = '\0';
            p = take_quoted(record_word(false, open), open, close);
            break;
        }
        if (is_separator(*p)) {
            *p = '\0';
            p = skip_separators(p + 1);
        }
    }
    for (int16_t i = 0; i < switch_count; ++i) upper_text(switch_words[i]);
}

void split_command_line(char* tail) {
    split_words(tail);
    const UtilityProgram* program = current_program();
    if (program != nullptr && program->main_routine != nullptr) program->main_routine(program_context());
    exit_program();
}
