#include "input/strings.h"

#include "errors/fatal_error.h"

std::string chr(int16_t code) {
    if (code < 0 || code > 255) fatalError(ERR_ILLEGAL_FUNCTION_CALL);
    return std::string(1, static_cast<char>(code));
}

std::string lowerCase(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return result;
}

std::string leftString(const std::string& text, size_t n) { return text.substr(0, n); }
