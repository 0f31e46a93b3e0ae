// The menu page as the operator sees it, for tests that check where the
// program went back to.
#pragma once
#include <string>
#include <vector>

#include "Variante.h"

inline const std::vector<std::string>& PaginaMenuAttesa() {
    static const std::vector<std::string> pagina = {
        M90_BANNER,
        "--------------------",
        M90_RECORD_FISSO ? "  Morvi (B) v.1.3   " : "     Morvi v.1.2    ",
        "--------------------",
        "        MENU  '     ",
        " F1 - Acquisizione  ",
        " F2 - Cancellazione ",
        " F3 - Trasmissione  ",  // 19 characters: the last cell stays as it was, blank
    };
    return pagina;
}
