#include "tables/lookup_tables.h"

#include <cmath>
#include <cstdlib>

namespace {

// Every entry's display colour in linear light.
struct LinearPalette {
    float rgb[PALETTE_ENTRIES][3];
    explicit LinearPalette(const PaletteData& palette) {
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            const Rgb8 c = displayColour(palette, entry);
            rgb[entry][0] = linearFromSrgb8(c.r);
            rgb[entry][1] = linearFromSrgb8(c.g);
            rgb[entry][2] = linearFromSrgb8(c.b);
        }
    }
    // The entry's colour times factor in linear light, as 8-bit sRGB
    // (brighter than white is white).
    Rgb8 scaled(int entry, float factor) const {
        const float* c = rgb[entry];
        return {srgb8FromLinear(c[0] * factor), srgb8FromLinear(c[1] * factor), srgb8FromLinear(c[2] * factor)};
    }
};

bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 4) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// A plain decimal: digits with at most one point, at least one digit.
bool parseFraction(const std::string& text, float& value) {
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1 || text.size() > 32) return false;
    value = std::strtof(text.c_str(), nullptr);
    return true;
}

const char* const TABLE_NAMES = "colormap, tranmap[:OPACITY], build-shades[:N], quake-colormap[:FULLBRIGHTS]";

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool parseTableKind(const std::string& text, TableRequest& request, std::string& error) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const bool hasValue = colon != std::string::npos;
    const std::string value = hasValue ? text.substr(colon + 1) : "";
    if (name == "colormap") {
        request.kind = TableKind::COLORMAP;
        if (hasValue) {
            error = "colormap takes no value: '" + text + "'";
            return false;
        }
    } else if (name == "tranmap") {
        request.kind = TableKind::TRANMAP;
        request.opacity = 0.5f;
        if (hasValue && (!parseFraction(value, request.opacity) || request.opacity > 1.0f)) {
            error = "tranmap: the opacity '" + value + "' is not a number from 0.0 to 1.0";
            return false;
        }
    } else if (name == "build-shades") {
        request.kind = TableKind::BUILD_SHADES;
        request.shades = 32;
        if (hasValue && !parseNumber(value, 1, MAX_BUILD_SHADES, request.shades)) {
            error = "build-shades: the shade count '" + value + "' is not 1.." + std::to_string(MAX_BUILD_SHADES);
            return false;
        }
    } else if (name == "quake-colormap") {
        request.kind = TableKind::QUAKE_COLORMAP;
        request.fullbrights = 32;
        if (hasValue && !parseNumber(value, 0, PALETTE_ENTRIES, request.fullbrights)) {
            error = "quake-colormap: the fullbright count '" + value + "' is not 0..256";
            return false;
        }
    } else {
        error = "unknown table '" + text + "' (" + TABLE_NAMES + ")";
        return false;
    }
    return true;
}

bool parseExclusion(const std::string& text, TableRequest& request, std::string& error) {
    const size_t dash = text.find('-');
    int low = 0, high = 0;
    const std::string lowText = text.substr(0, dash);
    const std::string highText = dash == std::string::npos ? lowText : text.substr(dash + 1);
    if (!parseNumber(lowText, 0, 9999, low) || !parseNumber(highText, 0, 9999, high)) {
        error = "--exclude '" + text + "': expected LOW-HIGH or N, entries 0..255";
        return false;
    }
    if (low > 255 || high > 255) {
        error = "--exclude '" + text + "': the entries are 0..255";
        return false;
    }
    if (low > high) {
        error = "--exclude '" + text + "': LOW is above HIGH";
        return false;
    }
    for (int entry = low; entry <= high; ++entry) request.excluded.set(entry);
    return true;
}

EntrySet searchCandidates(const TableRequest& request, std::string* error) {
    EntrySet candidates = ~request.excluded;
    if (request.kind == TableKind::QUAKE_COLORMAP)
        for (int entry = PALETTE_ENTRIES - request.fullbrights; entry < PALETTE_ENTRIES; ++entry) candidates.reset(entry);
    if (candidates.none() && error) {
        if (request.kind != TableKind::QUAKE_COLORMAP || request.fullbrights == 0)
            *error = "--exclude leaves no entry to search";
        else if (request.excluded.none())
            *error = "quake-colormap: 256 fullbrights leave no entry to search";
        else
            *error = "the fullbrights and --exclude leave no entry to search";
    }
    return candidates;
}

// Doom: rows 0..31 darken by (32 - row) / 32, row 32 is the inverted grey
// of invulnerability, row 33 stays black.
std::vector<uint8_t> makeColormap(const PaletteData& palette, const EntrySet& excluded, SearchMethod method) {
    std::vector<uint8_t> table(COLORMAP_SIZE, 0);
    ColourSearch search;
    prepareSearch(search, palette, ~excluded, method);
    const LinearPalette linear(palette);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) table[entry] = static_cast<uint8_t>(entry);
    for (int row = 1; row < COLORMAP_LIGHT_ROWS; ++row) {
        const float factor = static_cast<float>(COLORMAP_LIGHT_ROWS - row) / COLORMAP_LIGHT_ROWS;
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            table[row * PALETTE_ENTRIES + entry] =
                static_cast<uint8_t>(nearestEntry(search, linear.scaled(entry, factor)));
    }
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        const Rgb8 c = displayColour(palette, entry);
        const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        const float grey = std::fmin(std::fmax(255.0f - luma, 0.0f), 255.0f);
        const uint8_t g = static_cast<uint8_t>(std::lround(grey));
        table[COLORMAP_LIGHT_ROWS * PALETTE_ENTRIES + entry] = static_cast<uint8_t>(nearestEntry(search, Rgb8{g, g, g}));
    }
    return table;
}

// Boom: [a][b] is a at `opacity` over b, mixed in linear light.
std::vector<uint8_t> makeTranmap(const PaletteData& palette, float opacity, const EntrySet& excluded,
                                 SearchMethod method) {
    std::vector<uint8_t> table(TRANMAP_SIZE);
    ColourSearch search;
    prepareSearch(search, palette, ~excluded, method);
    const LinearPalette linear(palette);
    const float rest = 1.0f - opacity;
    for (int a = 0; a < PALETTE_ENTRIES; ++a) {
        const float* x = linear.rgb[a];
        for (int b = 0; b < PALETTE_ENTRIES; ++b) {
            if (a == b) {
                table[a * PALETTE_ENTRIES + b] = static_cast<uint8_t>(a);
                continue;
            }
            // Half and half is the same float sum either way round.  (The
            // plain method, the reference, searches every colour.)
            if (method == SearchMethod::FAST && opacity == rest && b < a) {
                table[a * PALETTE_ENTRIES + b] = table[b * PALETTE_ENTRIES + a];
                continue;
            }
            const float* y = linear.rgb[b];
            const Rgb8 mix = {srgb8FromLinear(opacity * x[0] + rest * y[0]),
                              srgb8FromLinear(opacity * x[1] + rest * y[1]),
                              srgb8FromLinear(opacity * x[2] + rest * y[2])};
            table[a * PALETTE_ENTRIES + b] = static_cast<uint8_t>(nearestEntry(search, mix));
        }
    }
    return table;
}

// Build: the 6-bit palette, the shade count (int16, little-endian), the
// shades darkening toward black by shade / count, and a 50% translucency table.
std::vector<uint8_t> makeBuildPaletteDat(const PaletteData& palette, int shades, const EntrySet& excluded,
                                         SearchMethod method) {
    std::vector<uint8_t> file;
    file.reserve(BUILD_FIXED_SIZE + static_cast<size_t>(shades) * PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int k = 0; k < 3; ++k) file.push_back(palette.rgb[entry][k] & 63);
    file.push_back(static_cast<uint8_t>(shades & 0xFF));
    file.push_back(static_cast<uint8_t>(shades >> 8));
    ColourSearch search;
    prepareSearch(search, palette, ~excluded, method);
    const LinearPalette linear(palette);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) file.push_back(static_cast<uint8_t>(entry));
    for (int shade = 1; shade < shades; ++shade) {
        const float factor = static_cast<float>(shades - shade) / static_cast<float>(shades);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            file.push_back(static_cast<uint8_t>(nearestEntry(search, linear.scaled(entry, factor))));
    }
    const std::vector<uint8_t> translucency = makeTranmap(palette, 0.5f, excluded, method);
    file.insert(file.end(), translucency.begin(), translucency.end());
    return file;
}

// Quake: row r scales by (64 - r) / 32, clamped at white: row 0 twice as
// bright, row 32 the palette, row 63 nearly black.  The fullbrights, the
// last entries, keep their colour on every row.  The last byte is their count.
std::vector<uint8_t> makeQuakeColormap(const PaletteData& palette, int fullbrights, const EntrySet& excluded,
                                       SearchMethod method) {
    std::vector<uint8_t> table(QUAKE_COLORMAP_SIZE);
    const int firstFullbright = PALETTE_ENTRIES - fullbrights;
    EntrySet candidates = ~excluded;
    for (int entry = firstFullbright; entry < PALETTE_ENTRIES; ++entry) candidates.reset(entry);
    ColourSearch search;
    prepareSearch(search, palette, candidates, method);
    const LinearPalette linear(palette);
    constexpr int IDENTITY_ROW = QUAKE_ROWS / 2;
    for (int row = 0; row < QUAKE_ROWS; ++row) {
        const float factor = static_cast<float>(QUAKE_ROWS - row) / IDENTITY_ROW;
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            table[row * PALETTE_ENTRIES + entry] =
                row == IDENTITY_ROW || entry >= firstFullbright
                    ? static_cast<uint8_t>(entry)
                    : static_cast<uint8_t>(nearestEntry(search, linear.scaled(entry, factor)));
    }
    table[QUAKE_ROWS * PALETTE_ENTRIES] = static_cast<uint8_t>(fullbrights);
    return table;
}

std::vector<uint8_t> makeTable(const TableRequest& request, const PaletteData& palette, SearchMethod method) {
    switch (request.kind) {
    case TableKind::COLORMAP: return makeColormap(palette, request.excluded, method);
    case TableKind::TRANMAP: return makeTranmap(palette, request.opacity, request.excluded, method);
    case TableKind::BUILD_SHADES: return makeBuildPaletteDat(palette, request.shades, request.excluded, method);
    case TableKind::QUAKE_COLORMAP: return makeQuakeColormap(palette, request.fullbrights, request.excluded, method);
    }
    return {};
}

bool describeTable(const uint8_t* data, size_t size, std::string& description) {
    if (size == COLORMAP_SIZE) {
        description = "colormap, Doom COLORMAP: 34 rows of 256";
    } else if (size == TRANMAP_SIZE) {
        description = "tranmap, Boom TRANMAP: 256 x 256";
    } else if (size == QUAKE_COLORMAP_SIZE) {
        description = "quake-colormap, Quake colormap.lmp: 64 rows of 256, " + plural(data[size - 1], "fullbright", "fullbrights");
    } else if (size > BUILD_FIXED_SIZE) {
        for (int i = 0; i < PALETTE_COMPONENTS; ++i)
            if (data[i] > 63) return false;
        const int shades = static_cast<int16_t>(data[PALETTE_COMPONENTS] | data[PALETTE_COMPONENTS + 1] << 8);
        if (shades <= 0 || size != BUILD_FIXED_SIZE + static_cast<size_t>(shades) * PALETTE_ENTRIES) return false;
        description = "build-shades, Build PALETTE.DAT: " + plural(shades, "shade table", "shade tables") +
                      " and a translucency table";
    } else {
        return false;
    }
    return true;
}
