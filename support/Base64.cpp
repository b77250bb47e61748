/*
 * Converts bytes to and from standard padded Base64 and percent-encodes text for URL queries. The
 * strict decoder only checks the shape of its input and then hands it to the lenient one, so both
 * share one decoding path.
 */
#include "support/Base64.h"

#include <cstring>

namespace zentu {

namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives a character's six-bit value in the alphabet order, or -1 for anything else, '=' included.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += k_alphabet[n >> 18 & 63];
        out += k_alphabet[n >> 12 & 63];
        out += k_alphabet[n >> 6 & 63];
        out += k_alphabet[n & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and "=", so the
    // length stays a multiple of four.
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += k_alphabet[n >> 18 & 63];
        out += k_alphabet[n >> 12 & 63];
        out += rest == 2 ? k_alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_decode_lenient(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;  // padding ends the data
        int value = sextet(c);
        if (value < 0)
            continue;
        // Only the low bits still to be emitted matter; older bits shift out of the unsigned
        // buffer. Fewer than eight bits left at the end are dropped.
        buffer = buffer << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char(buffer >> bits & 0xff));
        }
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // At most two trailing '=' count as padding; any other '=' fails the alphabet check below.
    size_t data = text.size();
    for (int i = 0; i < 2 && data > 0 && text[data - 1] == '='; ++i)
        --data;
    for (size_t i = 0; i < data; ++i) {
        if (sextet(text[i]) < 0)
            return std::nullopt;
    }
    return base64_decode_lenient(text);
}

std::string percent_encode_query(std::string_view utf8)
{
    static constexpr char k_kept[] = "-._~!$&'()*+,;=:@/?";
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(utf8.size());
    for (unsigned char byte : utf8) {
        // The nonzero test is needed because strchr also finds the terminating NUL, which would
        // keep a zero byte unencoded.
        bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || (byte != 0 && std::strchr(k_kept, byte));
        if (kept) {
            result.push_back(char(byte));
        } else {
            // Every other byte, each byte of a multi-byte UTF-8 character included, becomes %XX in
            // upper-case hex: a space gives %20.
            result.push_back('%');
            result.push_back(k_hex[byte >> 4]);
            result.push_back(k_hex[byte & 15]);
        }
    }
    return result;
}

}
