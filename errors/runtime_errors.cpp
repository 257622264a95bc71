#include "errors/runtime_errors.h"

const char* errorMessage(RuntimeErrorCode code) {
    switch (code) {
    case ERR_NONE: break;
    case ERR_ILLEGAL_FUNCTION_CALL: return "Illegal function call";
    case ERR_OVERFLOW: return "Overflow";
    case ERR_OUT_OF_MEMORY: return "Out of memory";
    case ERR_TYPE_MISMATCH: return "Type mismatch";
    case ERR_OUT_OF_STRING_SPACE: return "Out of string space";
    case ERR_BAD_FILE_NAME_OR_NUMBER: return "Bad file name or number";
    case ERR_FILE_NOT_FOUND: return "File not found";
    case ERR_BAD_FILE_MODE: return "Bad file mode";
    case ERR_FILE_ALREADY_OPEN: return "File already open";
    case ERR_FILE_ALREADY_EXISTS: return "File already exists";
    case ERR_DISK_FULL: return "Disk full";
    case ERR_INPUT_PAST_END: return "Input past end of file";
    case ERR_BAD_FILE_NAME: return "Bad file name";
    case ERR_TOO_MANY_FILES: return "Too many files";
    case ERR_DEVICE_UNAVAILABLE: return "Device unavailable";
    case ERR_PERMISSION_DENIED: return "Permission denied";
    case ERR_PATH_FILE_ACCESS: return "Path/File access error";
    case ERR_PATH_NOT_FOUND: return "Path not found";
    }
    return "Unprintable error";
}
