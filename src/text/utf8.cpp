// UTF-8: reading characters, counting them, and showing control characters safely.
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

// Decodes the UTF-8 character at `pos`; an invalid, overlong or truncated sequence reads as one
// byte, so a disguised blank such as C0 A0 is no white space.
char32_t utf8_decode(std::string_view s, std::size_t pos, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[pos]);
    len = 1;
    if (b < 0x80) return b;
    std::size_t extra = utf8_size(b) - 1;
    if (extra == 0 || pos + extra >= s.size()) return 0xFFFD;
    char32_t cp = b & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (c & 0x3F);
    }
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    len = extra + 1;
    return cp;
}

namespace {

// Whether the character at `pos` is a C0 control, DEL or a C1 control (a stray byte 80 to 9F
// included, which some terminals take as C1 as well); `len` receives the bytes it takes.
bool control_at(std::string_view text, std::size_t pos, std::size_t& len) {
    auto b = static_cast<unsigned char>(text[pos]);
    len = 1;
    if (b < 0x80) return b < 0x20 || b == 0x7F;
    char32_t c = utf8_decode(text, pos, len);
    return len == 1 ? b <= 0x9F : c <= 0x9F;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::size_t pos = 0, len = 0;
    while (pos < text.size() && !control_at(text, pos, len)) pos += len;
    if (pos == text.size()) return std::string(text);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(text.substr(0, pos));
    for (; pos < text.size(); pos += len) {
        if (!control_at(text, pos, len)) {
            out.append(text, pos, len);
            continue;
        }
        auto b = static_cast<unsigned char>(text[pos]);
        out += '\\';
        if (b >= 0x07 && b <= 0x0D) {
            out += "abtnvfr"[b - 0x07];
        } else if (b < 0x80) {  // octal, as \033
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {  // each byte in hex, as \x9b
            for (std::size_t k = 0; k < len; ++k) {
                auto byte = static_cast<unsigned char>(text[pos + k]);
                if (k > 0) out += '\\';
                out += 'x';
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
        }
    }
    return out;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0, len = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += len, ++count) utf8_decode(text, pos, len);
    return count;
}

std::size_t utf8_invalid_at(std::string_view text) {
    std::size_t pos = 0, len = 0;
    while (pos < text.size()) {
        // Plain ASCII eight bytes at a time: most text is nothing else.
        std::uint64_t word;
        for (; pos + 8 <= text.size(); pos += 8) {
            std::memcpy(&word, text.data() + pos, 8);
            if (word & 0x8080808080808080u) break;
        }
        if (pos == text.size()) break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        utf8_decode(text, pos, len);
        if (len == 1) return pos;
        pos += len;
    }
    return std::string_view::npos;
}

std::size_t utf8_size(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead <= 0xF4 ? 4 : 1;
}

std::size_t utf8_char_size(std::string_view text, std::size_t pos) {
    std::size_t len = 0;
    utf8_decode(text, pos, len);
    return len;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
