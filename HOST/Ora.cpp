#include "Ora.h"

#include "Macchina.h"

void OraLocale(std::tm& t) {
    Macchina& m = M90();
    m.orologio.Adesso(t);
    m.OraLetta(t);
    m.PuntoSicuro();
}
