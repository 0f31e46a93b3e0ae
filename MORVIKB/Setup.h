// The setup page: the live clock, the beep and the beeper volume.
#pragma once

// Runs until F4 or ESC. ContaVolume is the menu loop's count of the presses
// of '6', kept from one visit of the page to the next.
void VisualizzaSetup(short* ContaVolume);
