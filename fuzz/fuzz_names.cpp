// DOS name rules and their mapping onto the host over any typed name, in a
// directory holding a few files and folders of mixed case.
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "textfiles/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string& cwd = [] () -> const std::string& {
        const std::string& dir = fuzzWorkDirectory();
        mkdir((dir + "/Sub").c_str(), 0755);
        mkdir((dir + "/Sub/deeper").c_str(), 0755);
        const uint8_t none = 0;
        writeScratchFile("ABC.PAL", &none, 0);
        writeScratchFile("Mixed.Pal", &none, 0);
        writeScratchFile("Sub/X.PAL", &none, 0);
        return dir;
    }();
    const std::string typed(reinterpret_cast<const char*>(data), size);
    RuntimeErrorCode error{};
    const std::string component = normalizeComponent(typed, error);
    FUZZ_CHECK(component.empty() == (error != 0));
    FUZZ_CHECK(component.size() <= 12);  // 8 + dot + 3
    for (const std::string& base : {cwd, std::string()}) {
        const ResolvedName r = resolveDosName(typed, base);
        if (r.error != 0) continue;
        FUZZ_CHECK(!r.hostPath.empty() && r.hostPath[0] == '/');
        FUZZ_CHECK(r.hostPath.find('\0') == std::string::npos);
        FUZZ_CHECK(!r.exists || access(r.hostPath.c_str(), F_OK) == 0);
    }
    return 0;
}
