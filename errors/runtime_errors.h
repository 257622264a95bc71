#pragma once
#include <cstdint>

// The run-time errors that end the program, by the numbers its users know
// them by.  Parsers and name rules return one of these; only the program's
// end (programend/program_end.h) shows them.
enum RuntimeErrorCode : int16_t {
    ERR_NONE = 0,
    ERR_ILLEGAL_FUNCTION_CALL = 5,
    ERR_OVERFLOW = 6,
    ERR_OUT_OF_MEMORY = 7,
    ERR_TYPE_MISMATCH = 13,
    ERR_OUT_OF_STRING_SPACE = 14,
    ERR_BAD_FILE_NAME_OR_NUMBER = 52,
    ERR_FILE_NOT_FOUND = 53,
    ERR_BAD_FILE_MODE = 54,
    ERR_FILE_ALREADY_OPEN = 55,
    ERR_FILE_ALREADY_EXISTS = 58,
    ERR_DISK_FULL = 61,
    ERR_INPUT_PAST_END = 62,
    ERR_BAD_FILE_NAME = 64,
    ERR_TOO_MANY_FILES = 67,
    ERR_DEVICE_UNAVAILABLE = 68,
    ERR_PERMISSION_DENIED = 70,
    ERR_PATH_FILE_ACCESS = 75,
    ERR_PATH_NOT_FOUND = 76,
};

// The message a fatal error shows, or "Unprintable error" for an unknown code.
const char* errorMessage(RuntimeErrorCode code);
