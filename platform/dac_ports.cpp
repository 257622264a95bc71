#include "platform/dac_ports.h"

VgaDac vgaDac;

void portOut(uint16_t port, uint8_t value) {
    switch (port) {
    case DAC_READ_INDEX:
        vgaDac.readIndex = value;
        vgaDac.readComponent = 0;
        break;
    case DAC_WRITE_INDEX:
        vgaDac.writeIndex = value;
        vgaDac.writeComponent = 0;
        break;
    case DAC_DATA:
        vgaDac.pending[vgaDac.writeComponent] = value & 0x3F;
        if (++vgaDac.writeComponent == 3) {
            uint8_t* entry = vgaDac.rgb[vgaDac.writeIndex];
            entry[0] = vgaDac.pending[0];
            entry[1] = vgaDac.pending[1];
            entry[2] = vgaDac.pending[2];
            vgaDac.writeComponent = 0;
            ++vgaDac.writeIndex;  // uint8_t: 255 wraps to 0
        }
        break;
    default:
        break;  // no other port is emulated
    }
}

uint8_t portIn(uint16_t port) {
    if (port != DAC_DATA) return 0xFF;  // an unmapped port reads as all ones
    uint8_t value = vgaDac.rgb[vgaDac.readIndex][vgaDac.readComponent];
    if (++vgaDac.readComponent == 3) {
        vgaDac.readComponent = 0;
        ++vgaDac.readIndex;
    }
    return value;
}

void dacColors(uint32_t colors[256]) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = vgaDac.rgb[i];
        colors[i] = uint32_t{widenComponent(e[0])} << 16 | uint32_t{widenComponent(e[1])} << 8 | widenComponent(e[2]);
    }
}

void resetDac() { vgaDac = VgaDac{}; }
