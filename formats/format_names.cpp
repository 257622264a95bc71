// The formats' names and kinds, as their rows in the table say, and the
// scale rules' names.
#include "formats/format_table.h"

// Answers questions about a format by reading one column of its table row through formatInfo,
// which indexes by the enum's value, so the argument must be a real PaletteFormat. Names work in
// both directions from one source: the parsers compare against the same strings that the name
// functions return.
bool isWritable(PaletteFormat format) { return formatInfo(format).writable; }
bool isImage(PaletteFormat format) { return formatInfo(format).kind == FormatKind::IMAGE; }
bool isPaletteSet(PaletteFormat format) { return formatInfo(format).kind == FormatKind::SET; }
bool isEightBit(PaletteFormat format) { return formatInfo(format).bits == ComponentBits::EIGHT; }
bool isTextFormat(PaletteFormat format) { return formatInfo(format).text; }
int formatCapacity(PaletteFormat format) { return formatInfo(format).capacity; }

const char* formatName(PaletteFormat format) { return formatInfo(format).name; }
const char* formatDescription(PaletteFormat format) { return formatInfo(format).description; }
const char* formatLabel(PaletteFormat format) { return formatInfo(format).label; }

std::string formatNames(bool writableOnly) {
    std::string names;
    for (const FormatInfo& row : formatTable()) {
        if (writableOnly && !row.writable) continue;
        // The comma goes in front of a name once there is one before it, so a skipped row leaves
        // no stray separator.
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

bool parseFormatName(const std::string& name, PaletteFormat& format) {
    for (const FormatInfo& row : formatTable()) {
        // The match is exact, case included, and format keeps its old value when no row matches.
        if (name == row.name) {
            format = row.format;
            return true;
        }
    }
    return false;
}

const char* scaleRuleName(ScaleRule rule) {
    switch (rule) {
    case ScaleRule::ROUND: return "round";
    case ScaleRule::REPLICATE: return "replicate";
    case ScaleRule::TIMES4: return "times4";
    }
    // Only a value outside the enum gets here; parseScaleRuleName tries just SCALE_RULES, so "?"
    // is not accepted as a name.
    return "?";
}

bool parseScaleRuleName(const std::string& name, ScaleRule& rule) {
    for (ScaleRule candidate : SCALE_RULES) {
        if (name == scaleRuleName(candidate)) {
            rule = candidate;
            return true;
        }
    }
    return false;
}
