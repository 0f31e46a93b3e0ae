// Transmission: the readings go to the PC as a copy without brackets, and
// come back under their own name when the PC took that copy away.
#pragma once

void FiltraLetture();
