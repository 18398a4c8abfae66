// Decoding keys: control characters, UTF-8 text and the escape sequences of xterm, rxvt, the
// Linux console and the Windows console (whose key records the platform layer writes the same way).
#include "editor/keys.hpp"

#include "text/utf8.hpp"

namespace {

// A Ctrl+letter arrives as the letter's code with only its low five bits kept: W is 0x57, so
// Ctrl+W is 0x17. ESC never gets here, because decode_key takes it first.
key_name control_key(unsigned char c) {
    switch (c) {
        case 0x01:
            return key_name::home;
        case 0x02:
            return key_name::left;
        case 0x03:
            return key_name::interrupt;
        case 0x04:
            return key_name::end_of_input;
        case 0x05:
            // Ctrl+E; right after Ctrl+X, handle_key turns this same key into edit_externally, so
            // the decoder needs no memory of the key before.
            return key_name::end;
        case 0x06:
            return key_name::right;
        case 0x07:
            return key_name::give_up;
        // Terminals differ on whether Backspace sends 0x08 or 0x7F, so both codes give the same
        // key.
        case 0x08:
            return key_name::backspace;
        case 0x09:
            return key_name::tab;
        case 0x0A:
            return key_name::enter;
        case 0x0B:
            return key_name::kill_to_end;
        case 0x0C:
            return key_name::clear_screen;
        case 0x0D:
            return key_name::enter;
        case 0x0E:
            return key_name::down;
        case 0x10:
            return key_name::up;
        case 0x12:
            return key_name::search;
        case 0x14:
            return key_name::transpose;
        case 0x15:
            return key_name::kill_to_start;
        case 0x17:
            return key_name::kill_blank_word;
        case 0x18:
            return key_name::prefix_x;
        case 0x19:
            return key_name::yank;
        case 0x1F:
            return key_name::undo;
        case 0x7F:
            return key_name::backspace;
        default:
            return key_name::ignored;
    }
}

// The key of a CSI sequence from its parameters and final byte.
key_name csi_key(std::string_view params, char final) {
    // Modifier 3 is Alt and 5 Ctrl (xterm's "1;5C"); either moves by words.
    bool by_word = params.ends_with(";5") || params.ends_with(";3");
    // For the letters, modifiers count only with C and D: "1;5A" is plain up, and "1;2C" is plain
    // right.
    switch (final) {
        case 'A':
            return key_name::up;
        case 'B':
            return key_name::down;
        case 'C':
            return by_word ? key_name::word_right : key_name::right;
        case 'D':
            return by_word ? key_name::word_left : key_name::left;
        case 'H':
            return key_name::home;
        case 'F':
            return key_name::end;
        case 'Z':
            return key_name::back_tab;
        case '~':
            break;
        default:
            return key_name::ignored;
    }
    // Only the first parameter names the key, so "3;5" is still Delete. Without a ';' find gives
    // npos and substr keeps the whole string.
    std::string_view number = params.substr(0, params.find(';'));
    if (number == "1" || number == "7") return key_name::home;
    if (number == "4" || number == "8") return key_name::end;
    if (number == "3") return key_name::del;
    // After this key the editor stops decoding and looks for paste_end_mark itself, so 201 is
    // decoded only when no paste is going on.
    if (number == "200") return key_name::paste_begin;
    if (number == "201") return key_name::paste_end;
    return key_name::ignored;
}

// SS3 sequences: arrows, Home and End in application mode, and rxvt's Ctrl+arrows.
key_name ss3_key(char c) {
    switch (c) {
        case 'A':
            return key_name::up;
        case 'B':
            return key_name::down;
        case 'C':
            return key_name::right;
        case 'D':
            return key_name::left;
        case 'H':
            return key_name::home;
        case 'F':
            return key_name::end;
        case 'c':
            return key_name::word_right;
        case 'd':
            return key_name::word_left;
        default:
            return key_name::ignored;
    }
}

// The byte after ESC is matched by case, and an unknown one is taken along with the ESC, so Alt
// with an unbound letter inserts nothing.
key_name alt_key(unsigned char c) {
    switch (c) {
        case 'b':
            return key_name::word_left;
        case 'f':
            return key_name::word_right;
        case 'd':
            return key_name::kill_word_right;
        case '/':
            return key_name::redo;
        case '.':
            return key_name::last_word;
        case 'e':
            return key_name::edit_externally;
        case 0x7F:
        case 0x08:
            return key_name::kill_word_left;
        default:
            return key_name::ignored;
    }
}

// Expects b[0] to be ESC. A result of 0 asks for more bytes and can come only while `complete` is
// false; otherwise at least one byte is taken, so the caller always moves on.
std::size_t decode_escape(std::string_view b, bool complete, key& out) {
    // ESC alone may be the Escape key or the start of a longer sequence; the editor's timed wait
    // settles it by calling again with `complete` set.
    if (b.size() < 2) {
        if (!complete) return 0;
        out.name = key_name::escape;
        return 1;
    }
    if (b[1] == '[') {
        // Parameters run up to the first byte in 0x40..0x7E. For ESC [ 1 ; 5 C, `end` stops at 5,
        // the parameters are "1;5", and 6 bytes are taken.
        std::size_t end = 2;
        while (end < b.size() && !(b[end] >= 0x40 && b[end] <= 0x7E)) ++end;
        if (end == b.size()) {
            if (!complete) return 0;
            // The whole fragment is consumed, or its parameter digits would be decoded next as
            // typed text.
            out.name = key_name::ignored;
            return end;
        }
        out.name = csi_key(b.substr(2, end - 2), b[end]);
        return end + 1;
    }
    if (b[1] == 'O') {
        if (b.size() < 3) {
            if (!complete) return 0;
            out.name = key_name::ignored;
            return 2;
        }
        out.name = ss3_key(b[2]);
        return 3;
    }
    out.name = alt_key(static_cast<unsigned char>(b[1]));
    return 2;
}

}  // namespace

std::size_t decode_key(std::string_view b, bool complete, key& out) {
    // Clears what an earlier call left; the returns that set no name rely on the default,
    // `ignored`.
    out = key{};
    if (b.empty()) return 0;
    auto c = static_cast<unsigned char>(b[0]);
    // Must come before the control test, since 0x1B is also below 0x20.
    if (c == 0x1B) return decode_escape(b, complete, out);
    if (c < 0x20 || c == 0x7F) {
        out.name = control_key(c);
        return 1;
    }
    std::size_t size = utf8_size(c);
    if (b.size() < size && !complete) {
        bool continues = true;  // only continuation bytes so far: wait for the rest
        for (std::size_t k = 1; k < b.size(); ++k)
            continues = continues && (static_cast<unsigned char>(b[k]) & 0xC0) == 0x80;
        // A lone 0xC3 waits here for its second byte. Once a byte that is no continuation follows,
        // more input cannot mend the character, so decoding goes ahead.
        if (continues) return 0;
    }
    std::size_t len = 1;
    char32_t cp = utf8_decode(b, 0, len);
    // A typed U+FFFD is three valid bytes and so has len 3; the length tells it from a decoding
    // failure. Taking one byte lets decoding resume at the next.
    if (cp == 0xFFFD && len == 1 && c >= 0x80) return 1;  // not UTF-8: dropped
    out.name = key_name::text;
    // Copied, because the editor erases these bytes from its pending input before it handles the
    // key.
    out.text.assign(b.substr(0, len));
    return len;
}
