/*
 * Writes names and values as SQL text, appending to a string the caller owns and never clearing
 * it. appendValue picks the notation from the column's kind and passes the bytes to a decimal,
 * hexadecimal or quoted-text writer. commentSafe and pickDelimiter guard the text around the
 * values: comment lines and the ends of statements that contain semicolons.
 */
#include "sqltext.h"

#include <array>
#include <charconv>
#include <string>

namespace tav::backup {

namespace {

// 0: copy as is; otherwise the character written after a backslash (or the
// apostrophe that doubles an apostrophe).
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    // The digit character, not the number 0, which would mean copying the NUL as it stands.
    table[static_cast<unsigned char>('\0')] = '0';
    table[static_cast<unsigned char>('\n')] = 'n';
    table[static_cast<unsigned char>('\r')] = 'r';
    table[static_cast<unsigned char>('\x1a')] = 'Z';
    table[static_cast<unsigned char>('\\')] = '\\';
    table[static_cast<unsigned char>('\'')] = '\'';
    return table;
}();

void appendDecimal(std::string& out, std::string_view digits) {
    // Only digits after a point may be dropped: 12.50 becomes 12.5, but 100 stays 100.
    if (digits.find('.') != std::string_view::npos) {
        while (!digits.empty() && digits.back() == '0')
            digits.remove_suffix(1);
        if (!digits.empty() && digits.back() == '.')
            digits.remove_suffix(1);
    }
    // Has to follow the trimming, which is what turns -0.00 into -0.
    if (digits == "-0")
        digits = "0";
    out += digits;
}

void appendHex(std::string& out, std::string_view bytes) {
    // 0x without digits is not a valid constant, so an empty value needs the quoted form.
    if (bytes.empty()) {
        out += "''";
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "0x";
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
}

} // namespace

void appendIdentifier(std::string& out, std::string_view name) {
    out += '`';
    for (char c : name) {
        if (c == '`')
            out += '`';
        out += c;
    }
    out += '`';
}

std::string quoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    appendIdentifier(out, name);
    return out;
}

void appendQuotedText(std::string& out, std::string_view text) {
    out += '\'';
    // start marks the first byte not yet copied. For it's, the apostrophe at index 2 flushes "it",
    // writes two apostrophes and sets start to 3; the "s" follows after the loop. The backslash
    // forms read back correctly only while the server has NO_BACKSLASH_ESCAPES off.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char e = escapes[static_cast<unsigned char>(text[i])];
        if (e == 0)
            continue;
        out.append(text.data() + start, i - start);
        out += e == '\'' ? '\'' : '\\';
        out += e;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
    out += '\'';
}

void appendValue(std::string& out, db::ColumnKind kind, const char* value, size_t length) {
    const std::string_view text(value, length);
    switch (kind) {
    case db::ColumnKind::Decimal:
        appendDecimal(out, text);
        break;
    case db::ColumnKind::Floating:
        out += text;
        break;
    case db::ColumnKind::Binary:
        appendHex(out, text);
        break;
    default:
        appendQuotedText(out, text);
        break;
    }
}

void appendSingleFloat(std::string& out, std::string_view doubleText) {
    double value = 0;
    const char* end = doubleText.data() + doubleText.size();
    if (std::from_chars(doubleText.data(), end, value).ptr != end) {
        out += doubleText; // not a number we know how to read: the server's text
        return;
    }
    char digits[32];
    // Narrowing to float first is what shortens the text: 3.140000104904175 comes out as 3.14.
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<float>(value));
    out.append(digits, written.ptr);
}

std::string commentSafe(std::string_view name) {
    std::string safe(name);
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = ' ';
    return safe;
}

std::string pickDelimiter(std::string_view text) {
    // The first occurrence must be the one appended at the end: a text ending
    // in "$" would otherwise end its statement one character early.
    auto fits = [&](const std::string& candidate) {
        // For "a$" the candidate "$$" gives "a$$$", where it is found at 1 instead of 2, so ";;"
        // is chosen.
        return (std::string(text) + candidate).find(candidate) == text.size();
    };
    for (const char* candidate : {"$$", ";;", "//", "$$$"})
        if (fits(candidate))
            return candidate;
    // Ends eventually, since a finite text can clash with only so many of the numbered candidates.
    for (int n = 1;; ++n)
        if (std::string candidate = "$$" + std::to_string(n) + "$$"; fits(candidate))
            return candidate;
}

} // namespace tav::backup
