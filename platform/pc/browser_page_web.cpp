// The browser page's table of functions over the page's JavaScript.  Each
// call goes to the object the page put at Module.morvixPage; the one that
// waits (sleep_until) is asynchronous, and the program is suspended there
// while the page runs (Asyncify).
#include "pc/browser_page_web.h"

#include <emscripten.h>

namespace {

constexpr int KEY_ROOM = 40;

// clang-format off
EM_JS(double, js_now_ms, (), {
    return Module.morvixPage.now();
});

EM_ASYNC_JS(void, js_sleep_until, (double ms), {
    await Module.morvixPage.sleepUntil(ms);
});

EM_JS(int, js_next_input, (char* key, int key_room, char* code, int code_room, int* facts), {
    const input = Module.morvixPage.nextInput();
    if (!input)
        return 0;
    stringToUTF8(input.key || "", key, key_room);
    stringToUTF8(input.code || "", code, code_room);
    HEAP32[facts >> 2] = input.modifiers | 0;
    HEAP32[(facts >> 2) + 1] = input.named ? 1 : 0;
    return 1;
});

EM_JS(void, js_draw, (const uint8_t* pixels, int x, int y, int width, int height, int content, double render_ms), {
    Module.morvixPage.draw(HEAPU8, pixels, x, y, width, height, content != 0, render_ms);
});

EM_JS(void, js_tone, (int on, int divisor), {
    Module.morvixPage.tone(on != 0, divisor);
});

EM_JS(void, js_record, (const char* text, int length), {
    Module.morvixPage.record(UTF8ToString(text, length));
});

EM_JS(void, js_ended, (int code), {
    Module.morvixPage.ended(code);
});
// clang-format on

double now_ms() { return js_now_ms(); }

void sleep_until(double ms) { js_sleep_until(ms); }

bool next_input(BrowserInput* input) {
    char key[KEY_ROOM], code[KEY_ROOM];
    int facts[2] = {0, 0};
    if (!js_next_input(key, KEY_ROOM, code, KEY_ROOM, facts)) return false;
    input->kind = facts[1] ? BrowserInput::Kind::named_key : BrowserInput::Kind::key_event;
    input->key = key;
    input->code = code;
    input->modifiers = static_cast<unsigned>(facts[0]);
    return true;
}

void draw(const BrowserDraw& d) { js_draw(d.pixels, d.x, d.y, d.width, d.height, d.content ? 1 : 0, d.render_ms); }

void tone(bool on, uint16_t divisor) { js_tone(on ? 1 : 0, divisor); }

void record(const std::string& text) { js_record(text.data(), static_cast<int>(text.size())); }

void ended(int code) { js_ended(code); }

const BrowserPage PAGE = {now_ms, sleep_until, next_input, draw, tone, record, ended};

}  // namespace

const BrowserPage* web_page() { return &PAGE; }
