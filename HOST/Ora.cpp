#include "Ora.h"

#include "Macchina.h"

void OraLocale(std::tm& t) {
    Macchina& m = M90();
    m.LeggiOra(t);
    m.PuntoSicuro();
}
