// The CPU library's table of translated blocks, made small at its start.
//
// The library sizes the table for 32,768 blocks (8,192 buckets of 64
// bytes, 512 KiB) and clears every bucket when it starts: 128 fresh pages,
// about a quarter of a millisecond at every start of the emulated terminal,
// for a program that translates a few thousand blocks in a whole day. The
// table grows by itself when its chains get long (the library asks for that
// mode), and a flush of the translated code sizes it back as the library
// wants, so a smaller start changes only what the first pages cost.
//
// Built only where the link holds the library's own table (the static
// library, which CMakeLists.txt checks); the call is taken with the
// linker's --wrap, so that nothing of the library is copied here.
#include <cstddef>

extern "C" {

struct qht;
using qht_cmp_func_t = bool (*)(const void*, const void*);

void __real_qht_init(qht* tabella, qht_cmp_func_t confronto, size_t elementi, unsigned int modo);

// 4,096 blocks: 64 KiB, more than a day's session of either program asks
// for without growing.
void __wrap_qht_init(qht* tabella, qht_cmp_func_t confronto, size_t elementi, unsigned int modo) {
    constexpr size_t Iniziali = 4096;
    __real_qht_init(tabella, confronto, elementi < Iniziali ? elementi : Iniziali, modo);
}

}  // extern "C"
