#include "storage/file_errors.h"

#include <cerrno>
#include <iterator>

namespace {

// One row an errno, one column a step; the last row is every other errno.
// Another process holding the file (EAGAIN, EBUSY, ETXTBSY) is DOS's
// sharing violation, "Permission denied"; a refusal is "Path/File access
// error".
struct ErrorRow {
    int error;
    RuntimeErrorCode step[5];  // OPEN_TO_READ, CREATE, WRITE, ACCESS, STAT
};

constexpr RuntimeErrorCode NF = ERR_FILE_NOT_FOUND, PNF = ERR_PATH_NOT_FOUND, PFA = ERR_PATH_FILE_ACCESS,
                           PD = ERR_PERMISSION_DENIED, DF = ERR_DISK_FULL, TMF = ERR_TOO_MANY_FILES;

constexpr ErrorRow ERROR_TABLE[] = {
    {ENOENT, {NF, PNF, PFA, PFA, PNF}},
    {ENOTDIR, {PNF, PNF, PFA, PFA, PNF}},
    {EACCES, {PFA, PFA, PFA, PFA, PFA}},
    {EPERM, {PFA, PFA, PFA, PFA, PFA}},
    {EROFS, {NF, PFA, PFA, PFA, PFA}},
    {EAGAIN, {PD, PD, PD, PD, PD}},
    {EBUSY, {PD, PD, PD, PD, PD}},
    {ETXTBSY, {PD, PD, PD, PD, PD}},
    {ENOSPC, {NF, TMF, DF, PFA, PFA}},
    {EDQUOT, {NF, TMF, DF, PFA, PFA}},
    {EFBIG, {NF, TMF, DF, PFA, PFA}},
    {0, {NF, TMF, PFA, PFA, PFA}},  // a directory full, no free handle, anything else
};

}  // namespace

RuntimeErrorCode fileError(FileStep step, int error) {
    const ErrorRow* row = ERROR_TABLE;
    while (row->error != 0 && row->error != error) ++row;
    return row->step[static_cast<int>(step)];
}
