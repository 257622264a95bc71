#pragma once
// The text of files from other programs, whatever wrote them: lines that
// end in LF, CR LF or CR alone, byte order marks and UTF-16, and the words
// of binary files in either byte order.  No file format is known here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a text file's characters were stored: written back the same way.
enum class TextEncoding : uint8_t { PLAIN, UTF8_BOM, UTF16LE, UTF16BE };

// The file's next line from position, without its line end; false at the
// end of the file.  A last line without a line end is a line.  Lines end at
// a LF (a CR before it is part of the line end), or, in a file whose first
// line ends in a CR alone (lineEndsAreCr), at a CR.
bool nextLine(const uint8_t* data, size_t size, size_t& position, std::string_view& line, bool crOnly = false);
bool lineEndsAreCr(const uint8_t* data, size_t size);
// The first line end of the file ("\r\n", "\n" or "\r"), "\n" when it has none.
std::string firstLineEnd(const uint8_t* data, size_t size);
std::string_view trimmed(std::string_view text);
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase);

// A text file's byte order mark, and UTF-16 text in UTF-8; false, with the
// offset of the fault, for UTF-16 that is not (an odd length, a lone
// surrogate).  lenient: a sequence cut at the end is dropped instead.
TextEncoding encodingOf(const uint8_t* data, size_t size);
size_t byteOrderMarkSize(TextEncoding encoding);
bool decodeUtf16(const uint8_t* data, size_t size, bool bigEndian, std::vector<uint8_t>& text, size_t& faultAt,
                 bool lenient = false);
void encodeUtf16(const uint8_t* text, size_t size, bool bigEndian, std::vector<uint8_t>& out);

inline uint16_t littleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t littleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
// The same words appended to a file being written.
inline void putLe16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void putLe32(std::vector<uint8_t>& out, uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}
inline void putBe16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
inline void putBe32(std::vector<uint8_t>& out, uint32_t value) {
    putBe16(out, value >> 16);
    putBe16(out, value & 0xFFFF);
}
