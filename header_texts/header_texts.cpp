// SPDX-License-Identifier: MIT
#include "header_texts.h"

#include <cstdio>

HeaderItemText serial_text(std::uint32_t creator_serial) {
    HeaderItemText serial{};
    if (creator_serial != 0) {
        // The complement is taken in 32 bits before widening, which keeps it to eight digits:
        // 0xFFFEDCBA gives "00012345".
        std::snprintf(serial.text, sizeof serial.text, "%08lX", static_cast<unsigned long>(~creator_serial));
    } else {
        std::snprintf(serial.text, sizeof serial.text, "GENERIC");
    }
    return serial;
}

HeaderItemText version_text(std::int16_t version) {
    HeaderItemText shown{};
    // Division truncates toward zero, so -105 gives "-1.-5".
    std::snprintf(shown.text, sizeof shown.text, "%01d.%02d", version / 100, version % 100);
    return shown;
}
