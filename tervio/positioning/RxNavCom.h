// The $PNCTGGA sentence, read on a serial port (ParsePNCTGGA) or handed over by the device
// binding (DecodePNCTGGA in Satio.h). Internal to the two.
#pragma once
#include "ReceiverInput.h"

enum class NavComPath { SerialPort, Device };

void ReadNavComGga(TReceiverContext& ctx, aGPS& r, std::string_view line, NavComPath path);

// The navigation-mode text of a $PNCTGGA mode number; nullopt leaves the text as it was.
std::optional<std::string_view> NavComModeText(int32_t navMode);
