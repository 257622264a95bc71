#include "palette/palette.h"

#include "platform/dac_ports.h"

PaletteSnapshot paletteSnapshot;

void setDacReadIndex(int16_t index) { portOut(DAC_READ_INDEX, static_cast<uint8_t>(index)); }

void setDacWriteIndex(int16_t index) { portOut(DAC_WRITE_INDEX, static_cast<uint8_t>(index)); }

int16_t readDacData() { return portIn(DAC_DATA); }

void writeDacData(int16_t value) { portOut(DAC_DATA, static_cast<uint8_t>(value)); }

void captureSnapshot() {
    setDacReadIndex(0);
    for (auto& row : paletteSnapshot.rgb)
        for (int16_t& component : row) component = readDacData();
}

void resetSnapshot() { paletteSnapshot = PaletteSnapshot{}; }

void restoreSnapshot() {
    setDacWriteIndex(0);
    for (const auto& row : paletteSnapshot.rgb)
        for (int16_t component : row) writeDacData(component);
}
