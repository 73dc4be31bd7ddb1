/*
 * Turns a show model into the flat byte stream of a show file and back. write_show and read_show
 * walk the same sequence of sections: signature, slides, settings and type-in blocks, show-wide
 * actions, named attributes, authoring parts, the macro table and trailing bytes. There is no
 * index: flag and continuation words in the stream decide whether an optional part comes next, so
 * both functions must test the same words in the same order. Planes pass through in their packed
 * form.
 */
#include "show_file_io.h"

#include <cstring>

#include "file_bytes.h"
#include "macro_table.h"

namespace {

template <size_t N> void put_bytes(Bytes* out, const std::array<uint8_t, N>& a) {
    out->insert(out->end(), a.begin(), a.end());
}

// Records are laid end to end; at 14 bytes they match the data size of a chain group, so a group
// holds exactly one record.
Bytes records_bytes(const std::vector<Record14>& records) {
    Bytes data;
    for (const Record14& r : records) data.insert(data.end(), r.begin(), r.end());
    return data;
}

std::string show_slot_name(int i) { return "macro slot " + std::to_string(i); }

std::vector<Record14> bytes_records(const Bytes& data) {
    std::vector<Record14> records(data.size() / 14);
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(records[i].data(), data.data() + i * 14, 14);
    return records;
}

}  // namespace

ShowModel default_show() {
    ShowModel show;
    // The first settings word is the current slide number, which starts at 1.
    put_le16(show.settings.data(), 1);
    return show;
}

Bytes write_show(const ShowModel& show) {
    Bytes out;
    put_bytes(&out, show.signature);
    put_word(&out, show.slide_count ? *show.slide_count : static_cast<uint16_t>(show.slides.size()));
    for (size_t i = 0; i < show.slides.size(); ++i) {
        const SlideModel& s = show.slides[i];
        // The header's presence words are worked out from the model, and the parts after it must
        // follow in the order read_show takes them.
        Record16 r{};
        put_le16(&r[0], s.authoring ? 1 : 0);
        put_le16(&r[2], s.number);
        put_le16(&r[4], s.characters ? 1 : 0);
        put_le16(&r[6], s.attributes ? 1 : 0);
        put_le16(&r[8], s.has_items ? 1 : 0);
        put_le16(&r[10], s.flags);
        put_le16(&r[12], s.has_actions ? 1 : 0);
        // This is 1 while another slide follows: three slides store 1, 1, 0. The reader stops on
        // this word, not on the slide count.
        put_le16(&r[14], i + 1 < show.slides.size() ? 1 : 0);
        put_bytes(&out, r);
        if (s.authoring) put_bytes(&out, *s.authoring);
        if (s.characters) put_chain(&out, *s.characters);
        if (s.attributes) put_chain(&out, *s.attributes);
        // has_items decides, not the list's size: an empty list is written as a single zero group
        // and reads back as one zero record.
        if (s.has_items) put_chain(&out, records_bytes(s.items));
        if (s.has_actions) put_chain(&out, records_bytes(s.actions));
    }
    uint16_t current = get_le16(show.settings.data());
    put_word(&out, show.first_copy ? *show.first_copy : current);
    put_bytes(&out, show.settings);
    put_bytes(&out, show.columns);
    put_bytes(&out, show.rows);
    put_bytes(&out, show.name);
    put_bytes(&out, show.bytes7);
    put_bytes(&out, show.typein);
    put_word(&out, show.has_global ? 1 : 0);
    if (show.has_global) put_chain(&out, records_bytes(show.global_actions));
    uint16_t count = show.attribute_count ? *show.attribute_count : static_cast<uint16_t>(show.named_attributes.size());
    put_word(&out, count);
    // The stored count, which the model may override, decides whether the chain follows, as in
    // read_show.
    if (count != 0) put_chain(&out, records_bytes(show.named_attributes));
    put_word(&out, show.flag_a);
    if (show.flag_a != 0) put_chain(&out, show.chain_a ? *show.chain_a : Bytes{});
    put_word(&out, show.flag_b);
    // Chain B hangs on flag_a, as it does in read_show; flag_b is stored but does not gate it. A
    // chain the model lacks is written as one zero group, so that the reader has a chain to
    // consume.
    if (show.flag_a != 0) put_chain(&out, show.chain_b ? *show.chain_b : Bytes{});
    put_word(&out, show.flag_c);
    if (show.flag_c != 0) {
        for (size_t i = 0; i < show.c_records.size(); ++i) {
            Record16 r = show.c_records[i].record;
            // The words at 10, 12 and 14 are rebuilt from the chains and the position in the list,
            // so what the model's record holds there is not written.
            put_le16(&r[10], show.c_records[i].chain10 ? 1 : 0);
            put_le16(&r[12], show.c_records[i].chain12 ? 1 : 0);
            put_le16(&r[14], i + 1 < show.c_records.size() ? 1 : 0);
            put_bytes(&out, r);
            if (show.c_records[i].chain10) put_chain(&out, *show.c_records[i].chain10);
            if (show.c_records[i].chain12) put_chain(&out, *show.c_records[i].chain12);
        }
        // With flag_c set the reader takes at least one record, so a zero record is written, and
        // its zero last word ends the list.
        if (show.c_records.empty()) out.insert(out.end(), 16, 0);
    }
    put_word(&out, show.words[0]);
    put_word(&out, show.words[1]);
    put_macro_table(&out, show.macros);
    out.insert(out.end(), show.trailing.begin(), show.trailing.end());
    return out;
}

bool read_show(const Bytes& file, ShowModel* show, std::string* error) {
    *show = ShowModel{};
    FileReader in{file, 0, error, "the signature"};
    if (!in.array(&show->signature)) return false;
    uint16_t count;
    in.where = "the slide count";
    if (!in.word(&count)) return false;
    // Kept as stored, even when it differs from the slides found; the loop below does not use it.
    show->slide_count = count;
    for (;;) {
        SlideModel s;
        in.where = "slide " + std::to_string(show->slides.size() + 1);
        Record16 r;
        if (!in.array(&r)) return false;
        s.number = get_le16(&r[2]);
        s.flags = get_le16(&r[10]);
        if (get_le16(&r[0])) {
            s.authoring.emplace();
            if (!in.array(&*s.authoring)) return false;
        }
        Bytes chain;
        if (get_le16(&r[4])) {
            in.where += ", character plane";
            if (!in.chain(&chain)) return false;
            s.characters = chain;
        }
        if (get_le16(&r[6])) {
            in.where += ", attribute plane";
            if (!in.chain(&chain)) return false;
            s.attributes = chain;
        }
        if (get_le16(&r[8])) {
            in.where += ", item list";
            if (!in.chain(&chain)) return false;
            s.has_items = true;
            s.items = bytes_records(chain);
        }
        if (get_le16(&r[12])) {
            in.where += ", action list";
            if (!in.chain(&chain)) return false;
            s.has_actions = true;
            s.actions = bytes_records(chain);
        }
        show->slides.push_back(s);
        if (get_le16(&r[14]) == 0) break;
    }
    uint16_t first_copy;
    in.where = "the settings";
    if (!in.word(&first_copy)) return false;
    // Stored even when it equals the first settings word, so writing the show again gives the same
    // value.
    show->first_copy = first_copy;
    if (!in.array(&show->settings) || !in.array(&show->columns) || !in.array(&show->rows) || !in.array(&show->name) ||
        !in.array(&show->bytes7))
        return false;
    in.where = "the type-in line";
    if (!in.array(&show->typein)) return false;
    uint16_t flag;
    in.where = "the show-wide action list";
    if (!in.word(&flag)) return false;
    Bytes chain;
    if (flag) {
        if (!in.chain(&chain)) return false;
        show->has_global = true;
        show->global_actions = bytes_records(chain);
    }
    in.where = "the named attributes";
    if (!in.word(&count)) return false;
    show->attribute_count = count;
    if (count) {
        if (!in.chain(&chain)) return false;
        show->named_attributes = bytes_records(chain);
    }
    in.where = "authoring section A";
    if (!in.word(&show->flag_a)) return false;
    if (show->flag_a) {
        if (!in.chain(&chain)) return false;
        show->chain_a = chain;
    }
    in.where = "authoring section B";
    if (!in.word(&show->flag_b)) return false;
    if (show->flag_a) {
        if (!in.chain(&chain)) return false;
        show->chain_b = chain;
    }
    in.where = "authoring section C";
    if (!in.word(&show->flag_c)) return false;
    if (show->flag_c) {
        for (;;) {
            AuthoringRecord a;
            if (!in.array(&a.record)) return false;
            if (get_le16(&a.record[10])) {
                if (!in.chain(&chain)) return false;
                a.chain10 = chain;
            }
            if (get_le16(&a.record[12])) {
                if (!in.chain(&chain)) return false;
                a.chain12 = chain;
            }
            bool more = get_le16(&a.record[14]) != 0;
            show->c_records.push_back(a);
            if (!more) break;
        }
    }
    in.where = "the authoring words";
    if (!in.word(&show->words[0]) || !in.word(&show->words[1])) return false;
    if (!read_macro_table(&in, show->macros, show_slot_name)) return false;
    // Whatever lies past the macro table is kept for write_show to append again; the range is
    // empty when the file ends there.
    show->trailing.assign(file.begin() + static_cast<long>(in.at), file.end());
    return true;
}
