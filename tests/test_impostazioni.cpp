// The host settings' path rule for the Kermit server's commands.
#include <gtest/gtest.h>

#include <string>

#include "HOST/PC/Impostazioni.h"

TEST(Impostazioni, PercorsoSemplice) {
    const struct {
        std::string percorso;
        bool semplice;
    } casi[] = {
        {"/dev/ttyUSB0", true},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true},
        {"/tmp/m90-a", true},
        {"./linea+1:@x.tty", true},
        {"AZaz09/._-+:@", true},
        {"/" + std::string(199, 'a'), true},  // 200 bytes
        {"/" + std::string(200, 'a'), false},
        {"", false},
        {"/tmp/linea, 1", false},
        {"/tmp/linea 1", false},
        {"/tmp/linea,1", false},
        {"/tmp/\"linea\"", false},
        {"/tmp/'linea'", false},
        {"/tmp/linea\\1", false},
        {"/tmp/linea;rm", false},
        {"/tmp/linea\n1", false},
        {"/tmp/linea\t1", false},
        {"/tmp/linea$HOME", false},
        {"/tmp/linea\x8A", false},
        {"/tmp/{linea}", false},
    };
    for (const auto& caso : casi) EXPECT_EQ(PercorsoSemplice(caso.percorso.c_str()), caso.semplice) << caso.percorso;
}
