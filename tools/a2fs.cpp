// a2fs.cpp - what both file systems of the disk tool share.
#include "a2fs.h"

std::string a2_fs_plain(const unsigned char *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += static_cast<char>(p[i] & 0x7F);
    return s;
}

std::string a2_fs_upper(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}
