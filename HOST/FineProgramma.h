// The DOS service that ends the program with an exit status.
#pragma once

[[noreturn]] void FineProgramma(int stato);
