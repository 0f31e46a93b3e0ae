// logo_mat: turns the drawing of the logo into LOGO2.MAT.
//
//   logo_mat DRAWING.txt LOGO2.MAT
//
// The drawing is a text file of 24 picture rows, each of exactly 256
// characters: '#' is a dark pixel, '.' a light one. Lines that begin with
// ';' are comments, and empty lines are skipped. The output is the 768 bytes
// of the logo image: 32 bytes per row, 8 pixels per byte, the leftmost pixel
// in the most significant bit, 1 dark. Rows 0 to 22 are shown; row 23 is
// loaded and never drawn.
//
// On the PC terminal each cell shows 4 pixels of two rows as quadrants (a
// quadrant is dark when either of its two pixels is), so the picture appears
// as 64 columns by 12 lines and a pixel is four times as tall as it is wide:
// a square dot of the drawing is 4 pixels wide and 1 row high.
#include <cstdio>
#include <cstring>

namespace {

constexpr int Righe = 24;
constexpr int Pixel = 256;

int Errore(const char* file, int linea, const char* motivo) {
    std::fprintf(stderr, "logo_mat: %s:%d: %s\n", file, linea, motivo);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: logo_mat DRAWING.txt LOGO2.MAT\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned char immagine[Righe][Pixel / 8] = {};
    char linea[Pixel + 8];
    int riga = 0, numero = 0;
    while (std::fgets(linea, sizeof linea, in)) {
        ++numero;
        size_t n = std::strlen(linea);
        if (n && linea[n - 1] != '\n' && !std::feof(in)) {
            std::fclose(in);
            return Errore(argv[1], numero, "line longer than 256 pixels");
        }
        while (n && (linea[n - 1] == '\n' || linea[n - 1] == '\r')) linea[--n] = 0;
        if (n == 0 || linea[0] == ';') continue;
        if (riga == Righe) {
            std::fclose(in);
            return Errore(argv[1], numero, "more than 24 picture rows");
        }
        if (n != Pixel) {
            std::fclose(in);
            return Errore(argv[1], numero, "a picture row has exactly 256 pixels");
        }
        for (int p = 0; p < Pixel; ++p) {
            if (linea[p] != '#' && linea[p] != '.') {
                std::fclose(in);
                return Errore(argv[1], numero, "a pixel is '#' (dark) or '.' (light)");
            }
            if (linea[p] == '#')
                immagine[riga][p / 8] = static_cast<unsigned char>(immagine[riga][p / 8] | (0x80 >> (p % 8)));
        }
        ++riga;
    }
    std::fclose(in);
    if (riga != Righe) return Errore(argv[1], numero, "fewer than 24 picture rows");

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    bool scritto = std::fwrite(immagine, 1, sizeof immagine, out) == sizeof immagine;
    if (std::fclose(out) != 0 || !scritto) {
        std::perror(argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
