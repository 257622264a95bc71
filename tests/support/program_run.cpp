#include "tests/support/program_run.h"

#include "editor/editor_state.h"
#include "files/palette_file.h"
#include "files/picture_save.h"
#include "pictureview/picture_surgery.h"
#include "palette/palette.h"
#include "pictureview/shown_picture.h"
#include "platform/dac_ports.h"
#include "platform/host_files.h"
#include "input/keyboard.h"
#include "programend/program_end.h"
#include "textfiles/dos_names.h"
#include "display/screen.h"
#include "textfiles/text_file.h"
#include "startscreen/title_image.h"

void resetProgramState() {
    closeAllFiles();
    setFileFault({});
    resetTextFiles();
    resetDosNameCache();
    resetProgramEnd();
    resetScreenState();
    resetDac();
    resetSnapshot();
    resetTitleImage();
    resetEditorState();
    resetPaletteFile();
    resetKeyQueue();
    headlessReset();
    closePicture();
    startPictureSurgery();
    forgetPictureFile();
}

namespace {

RunResult runScripted(const std::function<void()>& fn) {
    RunResult result;
    try {
        fn();
        result.returned = true;
    } catch (const ProgramExit& exit) {
        result.status = exit.status;
        result.why = exit.why;
    }
    return result;
}

}  // namespace

RunResult runWithKeys(const std::vector<BiosKey>& keys, const std::function<void()>& fn) {
    headlessSetKeys(keys);
    return runScripted(fn);
}

RunResult runWithEvents(const std::vector<HeadlessEvent>& events, const std::function<void()>& fn) {
    headlessSetEvents(events);
    return runScripted(fn);
}
