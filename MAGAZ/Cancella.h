// Deleting the readings: LETTURE.TXT becomes the newest of four backup
// generations, LETTURE.000 (newest) to LETTURE.003 (oldest).
#pragma once

// Asks first, and only when there is a readings file; '1' rotates the
// generations, '0' leaves every file as it was.
void CancellaDatiMagazzino();
