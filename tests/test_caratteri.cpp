// What the PC terminal shows for each byte and sends for each key.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "HOST/PC/Caratteri.h"

namespace {

// The code points of a UTF-8 text; -1 for a malformed sequence.
std::vector<long> CodePoint(const char* t) {
    std::vector<long> u;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t);
    while (*p) {
        int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
        if (!n) return {-1};
        long v = n == 1 ? *p : *p & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80) return {-1};
            v = (v << 6) | (p[k] & 0x3F);
        }
        u.push_back(v);
        p += n;
    }
    return u;
}

}  // namespace

TEST(Caratteri, OgniByteCp437EUnSoloCarattereStampabile) {
    std::set<long> visti;
    for (int b = 0; b < 256; ++b) {
        auto u = CodePoint(Cp437Utf8(static_cast<unsigned char>(b)));
        ASSERT_EQ(u.size(), 1u) << "byte " << b;
        long c = u[0];
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b << " reaches the terminal as control " << c;
        visti.insert(c);
        // Every byte but 0x00 (shown as the space) comes back from its character.
        if (b != 0) {
            EXPECT_EQ(Cp437DaUnicode(char32_t(c)), b) << "byte " << b;
        }
        char a = Cp437Ascii(static_cast<unsigned char>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(a, b);
        }
    }
    EXPECT_EQ(visti.size(), 255u);  // 0x00 and 0x20 share the space
}

TEST(Caratteri, CaratteriDellePagine) {
    struct {
        unsigned char byte;
        const char* utf8;
        char ascii;
    } casi[] = {{0xC9, "╔", '+'}, {0xCD, "═", '='}, {0xBB, "╗", '+'},     {0xBA, "║", '|'},
                {0xC8, "╚", '+'}, {0xBC, "╝", '+'}, {0x8A, "è", 'e'},     {0x8D, "ì", 'i'},
                {0x1B, "←", '<'}, {0x00, " ", ' '}, {0xFF, "\u00A0", ' '}};
    for (const auto& c : casi) {
        EXPECT_STREQ(Cp437Utf8(c.byte), c.utf8) << int(c.byte);
        EXPECT_EQ(Cp437Ascii(c.byte), c.ascii) << int(c.byte);
    }
}

TEST(Caratteri, Tasti) {
    // Two cases a line, those with a note one a line.
    // clang-format off
    struct {
        bool speciale;
        unsigned long c;
        int codice;
    } casi[] = {
        {true, (unsigned long)KEY_F(1), 134}, {true, (unsigned long)KEY_F(2), 135},
        {true, (unsigned long)KEY_F(3), 136}, {true, (unsigned long)KEY_F(4), 137},
        {true, (unsigned long)KEY_F(5), TastoIgnorato}, {true, KEY_ENTER, 13},
        {true, KEY_BACKSPACE, 8},           {true, KEY_UP, TastoIgnorato},
        {false, 27, 27},                    {false, '\r', 13},
        {false, 8, 8},                      {false, 127, 8},
        {false, '\t', TastoScansione},      {false, '0', 48},
        {false, '9', 57},                   {false, 'a', 'a'},
        {false, ' ', ' '},                  {false, '~', '~'},
        {false, 0xE8, 0x8A},  // è
        {false, 0xEC, 0x8D},  // ì
        {false, 0x2550, 0xCD},  // ═
        {false, 0x20AC, TastoIgnorato},  // € is not in CP437
        {false, 0x263A, TastoIgnorato},  // ☺ would arrive as the control key 1
        {false, 0x2190, TastoIgnorato},  // ← would arrive as Esc
        {false, 1, TastoIgnorato},          {false, 0x85, TastoIgnorato},
    };
    // clang-format on
    for (const auto& c : casi) EXPECT_EQ(CodiceTasto(c.speciale, c.c), c.codice) << c.speciale << " " << c.c;
}
