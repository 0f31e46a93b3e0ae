// Runs a fuzz target over saved inputs without the fuzzer: each argument is
// a file or a folder of files, as the seed corpus and the inputs that once
// broke the program are kept. A broken invariant aborts, as under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> ingressi;
    for (int i = 1; i < argc; ++i) {
        fs::path p = fs::absolute(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& voce : fs::directory_iterator(p))
                if (voce.is_regular_file()) ingressi.push_back(voce.path());
        } else if (fs::is_regular_file(p)) {
            ingressi.push_back(p);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(ingressi.begin(), ingressi.end());
    for (const auto& p : ingressi) {
        std::ifstream f(p, std::ios::binary);
        std::vector<char> dati{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s\n", p.filename().c_str());
        // Never a null pointer, as under the fuzzer: an empty input too
        // points somewhere.
        dati.push_back(0);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(dati.data()), dati.size() - 1);
    }
    std::printf("%zu inputs\n", ingressi.size());
    return ingressi.empty() ? 1 : 0;
}
