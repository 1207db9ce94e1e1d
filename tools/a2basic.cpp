// a2basic.cpp - Applesoft programs listed and crunched as the system ROM's
// BASIC does it (basic.s: LIST, PRTOKEN, CRUNCH, MATCHKW), and Integer
// BASIC programs listed.
//
// An Applesoft program is a chain of lines: the next line's address, the
// line number, the body (keywords as tokens $80-$EA, the rest 7-bit
// ASCII) and a 0; a link of 0 ends it. An Integer BASIC line is its length
// (the byte itself to the end mark included), its number and its tokens up
// to the end mark $01: bytes below $80 are tokens; bytes with bit 7 set are
// characters, of a name, a string between the quote tokens $28 and $29 or
// a REM's text; a number is $B0-$B9 outside a name followed by its 16-bit
// value.
#include "a2basic.h"

#include <map>

// The index is the token less $80, so GOTO at index 43 is token $AB. The order also sets priority
// when crunching, because match_keyword takes the first entry that fits: HGR2 must stay before HGR
// and ONERR before ON, or the shorter word would win and leave its tail as text.
const char *const a2_applesoft_keywords[A2_APPLESOFT_TOKENS] = {
    "END",    "FOR",    "NEXT",   "DATA",    "INPUT",  "DEL",    "DIM",     "READ",   "GR",      "TEXT",
    "PR#",    "IN#",    "CALL",   "PLOT",    "HLIN",   "VLIN",   "HGR2",    "HGR",    "HCOLOR=", "HPLOT",
    "DRAW",   "XDRAW",  "HTAB",   "HOME",    "ROT=",   "SCALE=", "SHLOAD",  "TRACE",  "NOTRACE", "NORMAL",
    "INVERSE", "FLASH", "COLOR=", "POP",     "VTAB",   "HIMEM:", "LOMEM:",  "ONERR",  "RESUME",  "RECALL",
    "STORE",  "SPEED=", "LET",    "GOTO",    "RUN",    "IF",     "RESTORE", "&",      "GOSUB",   "RETURN",
    "REM",    "STOP",   "ON",     "WAIT",    "LOAD",   "SAVE",   "DEF",     "POKE",   "PRINT",   "CONT",
    "LIST",   "CLEAR",  "GET",    "NEW",     "TAB(",   "TO",     "FN",      "SPC(",   "THEN",    "AT",
    "NOT",    "STEP",   "+",      "-",       "*",      "/",      "^",       "AND",    "OR",      ">",
    "=",      "<",      "SGN",    "INT",     "ABS",    "USR",    "FRE",     "SCRN(",  "PDL",     "POS",
    "SQR",    "RND",    "LOG",    "EXP",     "COS",    "SIN",    "TAN",     "ATN",    "PEEK",    "LEN",
    "STR$",   "VAL",    "ASC",    "CHR$",    "LEFT$",  "RIGHT$", "MID$"};

namespace {

constexpr unsigned char TK_DATA = 0x83, TK_REM = 0xB2, TK_PRINT = 0xBA, TK_AT = 0xC5;
// With 250 body bytes after the 4-byte header the closing 0 sits at offset 254, still within reach
// of that index.
constexpr size_t BODY_MAX = 250;  // LIST walks a line's bytes with an 8-bit index from 4
constexpr unsigned LINE_MAX_NUMBER = 63999;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// MATCHKW: the first keyword in token order that the text at x spells,
// blanks inside it skipped; AT is not AT before N or O (ATN, A TO).
int match_keyword(const std::string &in, size_t &x) {
    // Returns the token, or -1 with x untouched, so the caller can emit the character at x as
    // plain text. On a match x moves just past the keyword's last letter; blanks after it stay for
    // the caller.
    for (int t = 0; t < A2_APPLESOFT_TOKENS; t++) {
        const char *k = a2_applesoft_keywords[t];
        size_t i = x;
        bool ok = true;
        for (const char *c = k; *c && ok; c++) {
            while (i < in.size() && in[i] == ' ') i++;
            if (i >= in.size() || upper(in[i]) != *c) ok = false;
            else i++;
        }
        if (!ok) continue;
        // In ATN the N turns AT down and the search goes on to ATN's own entry. In "A TO 5" the O
        // turns it down, nothing later fits, and the caller emits A as a name before matching TO.
        if (0x80 + t == TK_AT) {
            size_t j = i;
            while (j < in.size() && in[j] == ' ') j++;
            if (j < in.size() && (upper(in[j]) == 'N' || upper(in[j]) == 'O')) continue;
        }
        x = i;
        return 0x80 + t;
    }
    return -1;
}

// CRUNCH on one line's text after its number.
std::string crunch(const std::string &in) {
    // The order of the tests is the rule here: quotes come first, then DATA, then blanks and
    // keywords. A colon inside a quoted DATA item therefore does not end the DATA, and text in
    // quotes or DATA keeps its blanks and lower case. A quote left open runs to the end of the
    // line.
    std::string out;
    bool quote = false, data = false;
    for (size_t x = 0; x < in.size();) {
        const char c = in[x];
        if (c == '"') {
            quote = !quote;
            out += c;
            x++;
            continue;
        }
        if (quote) {
            out += c;
            x++;
            continue;
        }
        if (data) {
            if (c == ':') data = false;
            out += c;
            x++;
            continue;
        }
        if (c == ' ') {
            x++;
            continue;
        }
        int tok;
        if (c == '?') {
            tok = TK_PRINT;
            x++;
        } else {
            // Keywords are sought at every position, even inside a name: SCORE becomes S, C, the
            // token for OR, then E.
            tok = match_keyword(in, x);
            if (tok < 0) {
                out += upper(c);
                x++;
                continue;
            }
        }
        out += static_cast<char>(tok);
        if (tok == TK_DATA) data = true;
        if (tok == TK_REM) {
            out += in.substr(x);  // the rest as typed
            break;
        }
    }
    return out;
}

}  // namespace

// The link serves only as the end test; the next line is found by walking to the body's 0, so a
// program lists the same wherever it was loaded. A body cut off before its 0 is still listed, and
// the walk then stops because i lies past the end.
std::string a2_applesoft_list(const A2Bytes &p) {
    std::string out;
    size_t i = 0;
    while (i + 4 <= p.size() && (p[i] | p[i + 1]) != 0) {
        out += std::to_string(p[i + 2] | (p[i + 3] << 8));
        out += ' ';
        size_t j = i + 4;
        for (; j < p.size() && p[j] != 0; j++) {
            const unsigned char b = p[j];
            // Each token gets a blank on both sides, so a line that starts with PRINT shows two
            // blanks after its number. Bytes past the last token print as a question mark rather
            // than index beyond the table.
            if (b < 0x80) out += static_cast<char>(b);
            else if (b - 0x80 < A2_APPLESOFT_TOKENS) out += std::string(" ") + a2_applesoft_keywords[b - 0x80] + " ";
            else out += " ? ";
        }
        out += '\n';
        i = j + 1;
    }
    return out;
}

// Works in two passes: every row is parsed and crunched into a map keyed by line number, then the
// map is laid out as a chain starting at load. Rows may come in any order. A row that fails to
// parse returns before program is touched, while the length failure in the second pass leaves a
// partly built program.
bool a2_applesoft_crunch(const std::string &listing, unsigned load, A2Bytes &program, std::string &err) {
    std::map<unsigned, std::string> lines;
    size_t pos = 0;
    int row = 0;
    while (pos < listing.size()) {
        size_t end = listing.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = listing.size();
        const std::string text = listing.substr(pos, end - pos);
        pos = end + 1;
        row++;
        const std::string where = "line " + std::to_string(row) + " of the listing: ";
        size_t x = 0;
        while (x < text.size() && text[x] == ' ') x++;
        if (x == text.size()) continue;
        // A byte of $80 or more kept in a string or REM would read back as a token, and a 0 would
        // end the body early.
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x80 || c == 0) {
                err = where + "a character that is not 7-bit ASCII (the BASIC's lines hold no other)";
                return false;
            }
        if (text[x] < '0' || text[x] > '9') {
            err = where + "no line number at its start";
            return false;
        }
        // LINGET, with CHRGET's blanks between the digits.
        unsigned num = 0;
        while (x < text.size() && ((text[x] >= '0' && text[x] <= '9') || text[x] == ' ')) {
            if (text[x] != ' ') {
                // Tested before the next digit is added: 6399 can still grow to 63999, but 6400
                // with any digit would reach 64000. This also keeps num from overflowing on a long
                // run of digits.
                if (num >= 6400) {
                    err = where + "a line number past " + std::to_string(LINE_MAX_NUMBER);
                    return false;
                }
                num = num * 10 + static_cast<unsigned>(text[x] - '0');
            }
            x++;
        }
        const std::string body = crunch(text.substr(x));
        if (body.size() > BODY_MAX) {
            err = where + "line " + std::to_string(num) + " is " + std::to_string(body.size()) +
                  " bytes crunched, more than a line holds (" + std::to_string(BODY_MAX) + ")";
            return false;
        }
        // As when typing at the prompt, a bare number deletes an earlier line of that number, and
        // a repeated number replaces it.
        if (body.empty()) lines.erase(num);
        else lines[num] = body;
    }
    program.clear();
    unsigned addr = load;
    for (const auto &l : lines) {
        // Four header bytes, the body and its 0. With load at $0801, "10 END" has a one-byte body,
        // so next is $0807 and the bytes are 07 08 0A 00 80 00.
        const unsigned next = addr + 4 + static_cast<unsigned>(l.second.size()) + 1;
        program.push_back(static_cast<unsigned char>(next));
        program.push_back(static_cast<unsigned char>(next >> 8));
        program.push_back(static_cast<unsigned char>(l.first));
        program.push_back(static_cast<unsigned char>(l.first >> 8));
        program.insert(program.end(), l.second.begin(), l.second.end());
        program.push_back(0);
        addr = next;
        if (addr > 0xBFFF) {
            err = "the program is too long for the machine's memory";
            return false;
        }
    }
    // The zero link that ends the chain; an empty listing yields just these two bytes.
    program.push_back(0);
    program.push_back(0);
    return true;
}

namespace {

// Indexed directly by the token byte. Several tokens share a spelling, so repeated entries must
// stay: removing one would shift every name after it.
const char *const integer_tokens[] = {
    "HIMEM:", "",       "_",      ":",      "LOAD",   "SAVE",  "CON",    "RUN",   "RUN",     "DEL",   ",",
    "NEW",    "CLR",    "AUTO",   ",",      "MAN",    "HIMEM:", "LOMEM:", "+",     "-",       "*",     "/",
    "=",      "#",      ">=",     ">",      "<=",     "<>",    "<",      "AND",   "OR",      "MOD",   "^",
    "+",      "(",      ",",      "THEN",   "THEN",   ",",     ",",      "\"",    "\"",      "(",     "!",
    "!",      "(",      "PEEK",   "RND",    "SGN",    "ABS",   "PDL",    "RNDX",  "(",       "+",     "-",
    "NOT",    "(",      "=",      "#",      "LEN(",   "ASC(",  "SCRN(",  ",",     "(",       "$",     "$",
    "(",      ",",      ",",      ";",      ";",      ";",     ",",      ",",     ",",       "TEXT",  "GR",
    "CALL",   "DIM",    "DIM",    "TAB",    "END",    "INPUT", "INPUT",  "INPUT", "FOR",     "=",     "TO",
    "STEP",   "NEXT",   ",",      "RETURN", "GOSUB",  "REM",   "LET",    "GOTO",  "IF",      "PRINT", "PRINT",
    "PRINT",  "POKE",   ",",      "COLOR=", "PLOT",   ",",     "HLIN",   ",",     "AT",      "VLIN",  ",",
    "AT",     "VTAB",   "=",      "=",      ")",      ")",     "LIST",   ",",     "LIST",    "POP",   "NODSP",
    "NODSP",  "NOTRACE", "DSP",   "DSP",    "TRACE",  "PR#",   "IN#"};

static_assert(sizeof integer_tokens / sizeof integer_tokens[0] == 128, "a name for every token below $80");

constexpr unsigned char IT_END = 0x01, IT_QUOTE_OPEN = 0x28, IT_QUOTE_CLOSE = 0x29, IT_REM = 0x5D;

bool is_letter_kw(const char *k) { return k[0] >= 'A' && k[0] <= 'Z'; }

}  // namespace

// Lines are stepped over by their length byte, and a length of 0 ends the program. A length that
// runs past the data is clamped, so a truncated last line lists as far as it goes.
std::string a2_integer_list(const A2Bytes &p) {
    std::string out;
    size_t i = 0;
    while (i + 3 < p.size() && p[i] != 0) {
        const size_t len = p[i];
        const size_t end = std::min(p.size(), i + len);
        std::string line = std::to_string(p[i + 1] | (p[i + 2] << 8)) + " ";
        bool name = false;
        // Sets a word off with single blanks, adding the leading one only if none is there. FOR
        // I=1 TO 10 thus comes out with one blank around each word and none around the equals
        // sign.
        auto word = [&line](const char *k) {
            if (!line.empty() && line.back() != ' ') line += ' ';
            line += k;
            line += ' ';
        };
        for (size_t j = i + 3; j < end && p[j] != IT_END; j++) {
            const unsigned char b = p[j];
            if (b >= 0xB0 && b <= 0xB9 && !name) {
                // The value must be skipped as a unit: the number 1 is stored as 01 00, and its
                // first byte would otherwise be taken for the end mark. The digit byte itself is
                // not printed.
                if (j + 2 >= end) break;
                line += std::to_string(p[j + 1] | (p[j + 2] << 8));
                j += 2;
            } else if (b >= 0x80) {
                // A letter starts a name and digits continue it, so C1 B1 lists as A1. After an
                // equals token the same B1 opens a number instead.
                name = (b >= 0xC1 && b <= 0xDA) || (name && b >= 0xB0 && b <= 0xB9);
                line += static_cast<char>(b & 0x7F);
            } else if (b == IT_QUOTE_OPEN) {
                name = false;
                line += '"';
                // Stops on the closing token, which the outer loop then steps past. If the line
                // ends first, the quote is still closed in the listing.
                for (j++; j < end && p[j] != IT_QUOTE_CLOSE && p[j] != IT_END; j++)
                    line += static_cast<char>(p[j] & 0x7F);
                line += '"';
                if (j >= end || p[j] == IT_END) break;
            } else if (b == IT_REM) {
                // The text as typed follows the word.
                if (!line.empty() && line.back() != ' ') line += ' ';
                line += "REM";
                for (j++; j < end && p[j] != IT_END; j++) line += static_cast<char>(p[j] & 0x7F);
                break;
            } else {
                name = false;
                const char *k = integer_tokens[b];
                // Symbols join their neighbours without blanks.
                if (is_letter_kw(k)) word(k);
                else line += k;
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        // Length byte, number and end mark already take 4 bytes, so a shorter length cannot be a
        // whole line and the walk stops after printing it.
        if (len < 4) break;
        // Advancing by the length, not by j, keeps the next line in step even when the body was
        // left early.
        i += len;
    }
    return out;
}
