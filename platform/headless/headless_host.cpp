#include "platform/headless/headless_host.h"

#include <cstring>
#include <deque>

#include "editor/editor_state.h"
#include "palette/palette.h"
#include "platform/dac_ports.h"
#include "platform/host.h"
#include "services/screen.h"
#include "services/text_file.h"
#include "startscreen/title_image.h"

namespace {

std::deque<BiosKey> script;
std::function<bool(BiosKey&)> keySource;
int idlePolls = 0;
int beeps = 0;
int pausedMs = 0;

}  // namespace

void headlessSetKeys(const std::vector<BiosKey>& keys) {
    script.assign(keys.begin(), keys.end());
    idlePolls = 0;
}

void headlessSetKeySource(std::function<bool(BiosKey&)> source) {
    keySource = std::move(source);
    idlePolls = 0;
}

size_t headlessKeysLeft() { return script.size(); }
int headlessBeeps() { return beeps; }
int headlessPauses() { return pausedMs; }

void headlessReset() {
    script.clear();
    keySource = nullptr;
    idlePolls = 0;
    beeps = 0;
    pausedMs = 0;
}

void hostPumpEvents() {
    if (keyWaiting()) return;
    if (!script.empty()) {
        pushKey(script.front());
        script.pop_front();
        idlePolls = 0;
        return;
    }
    BiosKey key;
    if (keySource && keySource(key)) {
        pushKey(key);
        idlePolls = 0;
        return;
    }
    if (++idlePolls > HEADLESS_IDLE_POLLS) throw ProgramExit{-1, ProgramExit::KEYS_EXHAUSTED};
}

void hostPause(int milliseconds) { pausedMs += milliseconds; }

void hostBeep() { ++beeps; }

void hostEnd(int status) { throw ProgramExit{status, ProgramExit::ENDED}; }

void resetProgramState() {
    closeAllFiles();
    std::memset(&screenState, 0, sizeof screenState);
    std::memset(&vgaDac, 0, sizeof vgaDac);
    std::memset(&paletteSnapshot, 0, sizeof paletteSnapshot);
    std::memset(&titleImage, 0, sizeof titleImage);
    editorState = EditorState{};
    resetKeyQueue();
    headlessReset();
    setInstalledDataDirectory("");
}
