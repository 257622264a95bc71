/*
 * Builds palette lookup tables, parses the text that asks for one and recognises a finished one by
 * its bytes. makeTable picks a maker, which fills one TableColours from the palette, the entries
 * open to the search and the rule. For a searched cell, fade or mix gives a colour as an exact
 * fraction and lookUp turns it into the nearest open entry. The searched entries must not be
 * empty, so searchCandidates belongs between parsing and making. TableColours does its sorting and
 * search preparation in its constructor, before any lookup can use them.
 */
#include "tables/lookup_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A colour in a table's stored values, exactly: component k is value[k] / scale.
struct ExactColour {
    // A red of 200 at 31/32 of its light is held as 6200 over 32, that is 193.75, so two entries
    // can be compared with it without rounding first.
    int64_t value[3] = {};
    // Shared by the three components and positive, so multiplying by it keeps the order of
    // distances.
    int64_t scale = 1;
};

// What one table's rule works on: every entry's stored values (8-bit, or
// Build's 6-bit), its display colour in linear light for TableLight::LINEAR,
// and the search.
struct TableColours {
    TableRule rule;
    // Sets the range of the stored values (0..63 or 0..255), and with it the top in fade and the
    // conversion in roundedEightBit.
    bool sixBit = false;
    // Read only by the squared RGB search; the OKLab search is prepared without it.
    bool highestOnTie = false;
    EntrySet candidates;
    // Filled for excluded entries too: they are not answers, but their cells still need a colour
    // to start from.
    int stored[PALETTE_ENTRIES][3] = {};
    float linear[PALETTE_ENTRIES][3] = {};
    float linearToward[3] = {};
    // The candidates by their red value (then by entry), for the search.
    int byRed[PALETTE_ENTRIES] = {};
    int count = 0;
    ColourSearch oklab;

    // Copies the rule and the candidates, then derives everything the lookups read, so one object
    // serves all the cells of a table.
    TableColours(const Palette& palette, const EntrySet& searched, const TableRule& tableRule, bool sixBitValues,
                 bool highest, SearchMethod method)
        : rule(tableRule), sixBit(sixBitValues), highestOnTie(highest), candidates(searched) {
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            const Rgb8 eight = storedEightBit(palette, entry);
            const Rgb8 shown = displayColour(palette, entry);
            const uint8_t shownRgb[3] = {shown.r, shown.g, shown.b};
            const uint8_t eightRgb[3] = {eight.r, eight.g, eight.b};
            for (int k = 0; k < 3; ++k) {
                // The mask keeps the low six bits, so a stored component is within 0..63 whatever
                // the upper bits hold.
                stored[entry][k] = sixBit ? palette.rgb[entry][k] & 63 : eightRgb[k];
                linear[entry][k] = linearFromSrgb8(shownRgb[k]);
            }
        }
        const uint8_t toward[3] = {rule.toward.r, rule.toward.g, rule.toward.b};
        for (int k = 0; k < 3; ++k) linearToward[k] = linearFromSrgb8(toward[k]);
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            if (candidates[entry]) byRed[count++] = entry;
        // The red walk in nearestStored needs this order. byRed was filled by rising entry and the
        // sort is stable, so equal reds stay in entry order.
        std::stable_sort(byRed, byRed + count, [this](int x, int y) { return stored[x][0] < stored[y][0]; });
        if (rule.match == TableMatch::OKLAB) prepareSearch(oklab, palette, candidates, method);
    }

    // Whether the rows that are the palette itself keep every entry.
    bool keepsPaletteRows() const { return rule.light != TableLight::STORED || rule.match != TableMatch::RGB; }
};

// Brings 8-bit colours to the unit of t.stored. With six bits, 255 becomes 16065 / 255, exactly
// 63, and 128 becomes 8064 / 255, about 31.6, instead of snapping to 31 or 32.
ExactColour fromEightBit(const TableColours& t, Rgb8 c) {
    // 8-bit values as 6-bit ones: times 63 / 255, kept exact.
    if (t.sixBit) return {{c.r * 63LL, c.g * 63LL, c.b * 63LL}, 255};
    return {{c.r, c.g, c.b}, 1};
}

// The entry's colour at keep / whole of its light (more than whole
// brightens, each component stopping at its top), the rest of the way
// toward the rule's colour.
ExactColour fade(const TableColours& t, int entry, int keep, int whole) {
    // The linear path comes back through 8-bit sRGB, so its result is a rounded colour; only the
    // stored path below keeps the fraction.
    if (t.rule.light == TableLight::LINEAR) {
        const float f = static_cast<float>(keep) / static_cast<float>(whole);
        // Above the whole, 1 - f would be negative and would subtract the target colour from a
        // brightened one.
        const float rest = keep >= whole ? 0.0f : 1.0f - f;
        const float* c = t.linear[entry];
        return fromEightBit(t, {srgb8FromLinear(c[0] * f + t.linearToward[0] * rest),
                                srgb8FromLinear(c[1] * f + t.linearToward[1] * rest),
                                srgb8FromLinear(c[2] * f + t.linearToward[2] * rest)});
    }
    const ExactColour toward = fromEightBit(t, t.rule.toward);
    // The target's weight. Stored 40 with keep 24, whole 32 and a target of 200 gives (40 * 24 +
    // 200 * 8) / 32 = 80.
    const int64_t away = keep >= whole ? 0 : whole - keep;
    ExactColour out;
    // One denominator for both terms. The target already carries its own scale, so the entry's
    // term is multiplied by toward.scale to match: with 32 shades on six bits the scale is 32 *
    // 255 = 8160.
    out.scale = whole * toward.scale;
    // The largest component in the same units as value. Doubling 200 with whole 32 gives 12800,
    // which the limit of 255 * 32 = 8160 brings back to 255.
    const int64_t top = (t.sixBit ? 63 : 255) * out.scale;
    for (int k = 0; k < 3; ++k)
        out.value[k] = std::min(top, t.stored[entry][k] * keep * toward.scale + toward.value[k] * away);
    return out;
}

// The foreground at weight / whole over the background.
ExactColour mix(const TableColours& t, int background, int foreground, int weight, int whole) {
    // Weights must lie within 0..whole here and below. The result then stays between the two
    // colours, which is why mix needs no limit as fade does.
    if (t.rule.light == TableLight::LINEAR) {
        const float opacity = static_cast<float>(weight) / static_cast<float>(whole);
        const float rest = 1.0f - opacity;
        const float* x = t.linear[foreground];
        const float* y = t.linear[background];
        return fromEightBit(t, {srgb8FromLinear(opacity * x[0] + rest * y[0]),
                                srgb8FromLinear(opacity * x[1] + rest * y[1]),
                                srgb8FromLinear(opacity * x[2] + rest * y[2])});
    }
    // Stored 10 and 21 at half weight become 31 over 2; the 15.5 goes to the search as it is, at
    // equal distance from 15 and 16.
    ExactColour out;
    out.scale = whole;
    for (int k = 0; k < 3; ++k)
        out.value[k] = static_cast<int64_t>(t.stored[foreground][k]) * weight +
                       static_cast<int64_t>(t.stored[background][k]) * (whole - weight);
    return out;
}

// Whether a candidate at `distance` beats the best so far: nearer, or as
// near and first by the rule's order of entries.
inline bool beats(const TableColours& t, int64_t distance, int entry, int64_t best, int bestEntry) {
    if (distance != best) return distance < best;
    return t.highestOnTie ? entry > bestEntry : entry < bestEntry;
}

// The nearest candidate by the squared distance of the stored values,
// computed exactly in units of 1 / scale.  The search walks out from the
// colour's red value both ways and stops a way once the red difference
// alone is beyond the best distance, so it cannot win or tie; the answer
// is the one a scan of every candidate gives.
int nearestStored(const TableColours& t, const ExactColour& c) {
    // The signed red difference in units of 1 / scale, the same units as the distances, so its
    // square can be compared with best directly.
    const auto redGap = [&](int entry) { return t.stored[entry][0] * c.scale - c.value[0]; };
    // The first candidate whose red is not below the colour's. From here gaps grow, or stay equal,
    // in both directions.
    int up = static_cast<int>(std::lower_bound(t.byRed, t.byRed + t.count, c,
                                               [&](int entry, const ExactColour&) { return redGap(entry) < 0; }) -
                              t.byRed);
    int down = up - 1;
    // Larger than any real distance, so the first candidate looked at is taken and no gap ends the
    // walk before that.
    int64_t best = INT64_MAX;
    int bestEntry = -1;
    const auto consider = [&](int entry) {
        int64_t distance = 0;
        for (int k = 0; k < 3; ++k) {
            const int64_t d = t.stored[entry][k] * c.scale - c.value[k];
            distance += d * d;
        }
        if (beats(t, distance, entry, best, bestEntry)) {
            best = distance;
            bestEntry = entry;
        }
    };
    // Taking one step each way in turn lets a near match on one side shorten the walk on the
    // other.
    while (down >= 0 || up < t.count) {
        if (up < t.count) {
            const int64_t gap = redGap(t.byRed[up]);
            // Strictly greater: with a best of 25 at scale 1, a gap of 5 may still tie and win by
            // entry order, while 6 ends this direction, since later gaps are no smaller.
            if (gap * gap > best) up = t.count;
            else consider(t.byRed[up++]);
        }
        if (down >= 0) {
            const int64_t gap = redGap(t.byRed[down]);
            if (gap * gap > best) down = -1;
            else consider(t.byRed[down--]);
        }
    }
    // Still -1 when there were no candidates, which lookUp's cast would turn into entry 255;
    // callers must supply at least one.
    return bestEntry;
}

// Rounds halves up in integers by adding half the divisor, with both sides doubled to keep it
// whole. In six bits 63 / 2 is 31.5 of 63, which gives 32256 / 252 = 128.
uint8_t roundedEightBit(const TableColours& t, int64_t value, int64_t scale) {
    if (t.sixBit) return static_cast<uint8_t>((2 * value * 255 + 63 * scale) / (2 * 63 * scale));
    return static_cast<uint8_t>((2 * value + scale) / (2 * scale));
}

// The RGB match compares the unrounded fraction. The OKLab search takes an 8-bit colour, so the
// fraction is rounded just before it.
uint8_t lookUp(TableColours& t, const ExactColour& c) {
    if (t.rule.match == TableMatch::RGB) return static_cast<uint8_t>(nearestStored(t, c));
    const Rgb8 rgb = {roundedEightBit(t, c.value[0], c.scale), roundedEightBit(t, c.value[1], c.scale),
                      roundedEightBit(t, c.value[2], c.scale)};
    return static_cast<uint8_t>(nearestEntry(t.oklab, rgb));
}

// An entry of a row that is the palette itself.
uint8_t paletteRowEntry(TableColours& t, const EntrySet& excluded, int entry) {
    if (excluded[entry] || t.keepsPaletteRows()) return static_cast<uint8_t>(entry);
    return lookUp(t, fade(t, entry, 1, 1));
}

// Digits only: no sign, space or empty text, though leading zeros pass. Four characters at most
// keep the sum at 9999 or less, so it cannot overflow. A number outside low..high has already been
// written to value when false is returned.
bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 4) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// RRGGBB: six hex digits.
bool parseHexColour(const std::string& text, Rgb8& colour) {
    if (text.size() != 6) return false;
    int value[6];
    for (size_t i = 0; i < 6; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') value[i] = c - '0';
        else if (c >= 'a' && c <= 'f') value[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value[i] = c - 'A' + 10;
        else return false;
    }
    colour = {static_cast<uint8_t>(value[0] * 16 + value[1]), static_cast<uint8_t>(value[2] * 16 + value[3]),
              static_cast<uint8_t>(value[4] * 16 + value[5])};
    return true;
}

const char* const TABLE_NAMES =
    "colormap[:toward=RRGGBB], tranmap[:PERCENT], build-shades[:N][:toward=RRGGBB], quake-colormap[:FULLBRIGHTS]";

// Only 1 takes the singular, so a zero count reads as "0 fullbrights".
std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// The request is changed as parsing goes on, so after a false return it may hold the new kind and
// some of its values.
bool parseTableKind(const std::string& text, TableRequest& request, std::string& error) {
    std::vector<std::string> parts;
    // Empty parts are kept: "tranmap:" yields an empty second part, which parseNumber then refuses
    // instead of falling back to the default.
    for (size_t begin = 0;;) {
        const size_t colon = text.find(':', begin);
        parts.push_back(text.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin));
        if (colon == std::string::npos) break;
        begin = colon + 1;
    }
    const std::string& name = parts[0];
    // Which options each name accepts; the loop below checks against these flags before reading a
    // part.
    struct Takes {
        const char* name;
        TableKind kind;
        bool number, toward;
    };
    static const Takes TABLES[] = {
        {"colormap", TableKind::COLORMAP, false, true},
        {"tranmap", TableKind::TRANMAP, true, false},
        {"build-shades", TableKind::BUILD_SHADES, true, true},
        {"quake-colormap", TableKind::QUAKE_COLORMAP, true, false},
    };
    const Takes* table = nullptr;
    for (const Takes& t : TABLES)
        if (name == t.name) table = &t;
    if (!table) {
        error = "unknown table '" + text + "' (" + TABLE_NAMES + ")";
        return false;
    }
    // Every value is set back to its default, so nothing from an earlier parse into the same
    // request survives. The light, the match and the exclusions are left alone.
    request.kind = table->kind;
    request.percent = TRANMAP_DEFAULT_PERCENT;
    request.shades = 32;
    request.fullbrights = 32;
    request.rule.toward = {};
    bool numberGiven = false, towardGiven = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (part.rfind("toward=", 0) == 0) {
            if (!table->toward) {
                error = name + " takes no toward=: '" + text + "'";
                return false;
            }
            // A repeated toward= is refused here too, with the same message, before its digits are
            // read.
            if (towardGiven || !parseHexColour(part.substr(7), request.rule.toward)) {
                error = name + ": '" + part + "' is not one toward=RRGGBB, six hex digits";
                return false;
            }
            towardGiven = true;
            continue;
        }
        if (!table->number || numberGiven) {
            error = name + (table->number ? ": one number only: '" : " takes no value: '") + text + "'";
            return false;
        }
        // Marks the number as used before checking it. The kind lets just one of the three range
        // checks below run.
        numberGiven = true;
        if (table->kind == TableKind::TRANMAP && !parseNumber(part, 0, 100, request.percent)) {
            error = "tranmap: the foreground's percentage '" + part + "' is not a whole number 0..100";
            return false;
        }
        if (table->kind == TableKind::BUILD_SHADES && !parseNumber(part, 1, MAX_BUILD_SHADES, request.shades)) {
            error = "build-shades: the shade count '" + part + "' is not 1.." + std::to_string(MAX_BUILD_SHADES);
            return false;
        }
        if (table->kind == TableKind::QUAKE_COLORMAP && !parseNumber(part, 0, PALETTE_ENTRIES, request.fullbrights)) {
            error = "quake-colormap: the fullbright count '" + part + "' is not 0..256";
            return false;
        }
    }
    return true;
}

// As in parseTableMatch, an unknown name leaves the output as it was.
bool parseTableLight(const std::string& text, TableLight& light) {
    if (text == "stored") light = TableLight::STORED;
    else if (text == "linear") light = TableLight::LINEAR;
    else return false;
    return true;
}

bool parseTableMatch(const std::string& text, TableMatch& match) {
    if (text == "rgb") match = TableMatch::RGB;
    else if (text == "oklab") match = TableMatch::OKLAB;
    else return false;
    return true;
}

bool parseExclusion(const std::string& text, TableRequest& request, std::string& error) {
    // Without a dash, npos makes the first substr take the whole text and N serves as both ends.
    // "5-" fails on its empty end, and "1-2-3" on the dash left in "2-3".
    const size_t dash = text.find('-');
    int low = 0, high = 0;
    const std::string lowText = text.substr(0, dash);
    const std::string highText = dash == std::string::npos ? lowText : text.substr(dash + 1);
    // The limit is wide on purpose of the message: 300 is a well-formed number and gets the range
    // error below, not the format one.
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
    // Adds to the set, so repeated or overlapping ranges accumulate.
    for (int entry = low; entry <= high; ++entry) request.excluded.set(entry);
    return true;
}

// Returns the set even when it is empty; the error pointer only adds the reason, so a caller
// passing none must test the result itself.
EntrySet searchCandidates(const TableRequest& request, std::string* error) {
    EntrySet candidates = ~request.excluded;
    // Must drop the same entries as makeQuakeColormap does: with 32 fullbrights, 224..255.
    if (request.kind == TableKind::QUAKE_COLORMAP)
        for (int entry = PALETTE_ENTRIES - request.fullbrights; entry < PALETTE_ENTRIES; ++entry) candidates.reset(entry);
    if (candidates.none() && error) {
        // Names the option responsible. With nothing excluded, an empty set means the fullbrights
        // took all 256 entries; with no fullbrights, the exclusions did.
        if (request.kind != TableKind::QUAKE_COLORMAP || request.fullbrights == 0)
            *error = "--exclude leaves no entry to search";
        else if (request.excluded.none())
            *error = "quake-colormap: 256 fullbrights leave no entry to search";
        else
            *error = "the fullbrights and --exclude leave no entry to search";
    }
    return candidates;
}

// Entries past the palette's own count, and palettes without 8-bit values, fall back to the
// display colour.
Rgb8 storedEightBit(const Palette& palette, int entry) {
    if (palette.storesEightBits && entry < palette.entries)
        return {palette.eightBit[entry][0], palette.eightBit[entry][1], palette.eightBit[entry][2]};
    return displayColour(palette, entry);
}

std::vector<uint8_t> makeColormap(const Palette& palette, const EntrySet& excluded, const TableRule& rule,
                                  SearchMethod method) {
    // The zero fill is what the last row consists of; nothing below writes to it.
    std::vector<uint8_t> table(COLORMAP_SIZE, 0);
    TableColours colours(palette, ~excluded, rule, false, false, method);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) table[entry] = paletteRowEntry(colours, excluded, entry);
    // Row 1 keeps 31/32 of the light and row 31 keeps 1/32, so the target colour is approached but
    // not reached.
    for (int row = 1; row < COLORMAP_LIGHT_ROWS; ++row)
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            table[row * PALETTE_ENTRIES + entry] =
                lookUp(colours, fade(colours, entry, COLORMAP_LIGHT_ROWS - row, COLORMAP_LIGHT_ROWS));
    // Invulnerability: the inverted grey by Rec. 709's weights, rounded,
    // which is the rule Freedoom's row 32 agrees with.  In ten-thousandths,
    // so the rounding is exact.
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        // Starts from stored values under either light rule; only the final lookup follows the
        // rule's match.
        const Rgb8 c = storedEightBit(palette, entry);
        // The weights add up to 10000, so luma runs from 0 to 2550000 and the grey stays within
        // 0..255.
        const int64_t luma = 2126LL * c.r + 7152LL * c.g + 722LL * c.b;
        // Adding 5000 rounds to nearest. Pure red has luma 542130, giving 2012870 / 10000 = 201;
        // white gives 0 and black 255.
        const int64_t grey = (255LL * 10000 - luma + 5000) / 10000;
        table[COLORMAP_LIGHT_ROWS * PALETTE_ENTRIES + entry] = lookUp(colours, ExactColour{{grey, grey, grey}, 1});
    }
    return table;
}

namespace {

// [background][foreground], the foreground at weight / whole.
std::vector<uint8_t> translucencyTable(TableColours& colours, const EntrySet& excluded, int weight, int whole) {
    std::vector<uint8_t> table(TRANMAP_SIZE);
    for (int background = 0; background < PALETTE_ENTRIES; ++background)
        for (int foreground = 0; foreground < PALETTE_ENTRIES; ++foreground)
            table[background * PALETTE_ENTRIES + foreground] =
                background == foreground && (excluded[background] || colours.keepsPaletteRows())
                    ? static_cast<uint8_t>(background)
                    : lookUp(colours, mix(colours, background, foreground, weight, whole));
    return table;
}

}  // namespace

std::vector<uint8_t> makeTranmap(const Palette& palette, int percent, const EntrySet& excluded,
                                 const TableRule& rule, SearchMethod method) {
    // Boom's fixed point: 12 bits, the foreground's weight rounded down.
    // Its search runs from entry 255 down and keeps the first of equals.
    TableColours colours(palette, ~excluded, rule, false, true, method);
    // Floats can take the percentage as it is, so the 12-bit rounding applies to stored values
    // only.
    if (rule.light == TableLight::LINEAR) return translucencyTable(colours, excluded, percent, 100);
    // 66 percent gives 270336 / 100 = 2703 for the foreground, leaving 1393 of 4096 for the
    // background.
    return translucencyTable(colours, excluded, percent * 4096 / 100, 4096);
}

// Bytes are appended in file order: palette, shade count, shade rows, translucency. Moving a block
// changes the format that describeTable checks.
std::vector<uint8_t> makeBuildPaletteDat(const Palette& palette, int shades, const EntrySet& excluded,
                                         const TableRule& rule, SearchMethod method) {
    std::vector<uint8_t> file;
    file.reserve(BUILD_FIXED_SIZE + static_cast<size_t>(shades) * PALETTE_ENTRIES);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
        for (int k = 0; k < 3; ++k) file.push_back(palette.rgb[entry][k] & 63);
    // Low byte first, so 256 shades are written as 0, 1.
    file.push_back(static_cast<uint8_t>(shades & 0xFF));
    file.push_back(static_cast<uint8_t>(shades >> 8));
    // Six-bit mode, so the searches compare the same masked values that were just written to the
    // file.
    TableColours colours(palette, ~excluded, rule, true, false, method);
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) file.push_back(paletteRowEntry(colours, excluded, entry));
    // Shade 0 was written above, so a count of 1 skips this loop. With 32 shades, shade 16 keeps
    // 16/32, half the light.
    for (int shade = 1; shade < shades; ++shade)
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
            file.push_back(lookUp(colours, fade(colours, entry, shades - shade, shades)));
    // Equal weights make the table symmetric: swapping foreground and background gives the same
    // entry.
    const std::vector<uint8_t> translucency = translucencyTable(colours, excluded, 1, 2);
    file.insert(file.end(), translucency.begin(), translucency.end());
    return file;
}

std::vector<uint8_t> makeQuakeColormap(const Palette& palette, int fullbrights, const EntrySet& excluded,
                                       const TableRule& rule, SearchMethod method) {
    std::vector<uint8_t> table(QUAKE_COLORMAP_SIZE);
    const int firstFullbright = PALETTE_ENTRIES - fullbrights;
    // Fullbrights are removed from the search as well, so a darkened colour cannot land on an
    // entry that keeps its brightness on every row.
    EntrySet candidates = ~excluded;
    for (int entry = firstFullbright; entry < PALETTE_ENTRIES; ++entry) candidates.reset(entry);
    // A copy with black as the target, so a toward colour in the caller's rule has no effect on
    // this table.
    TableRule black = rule;
    black.toward = {};
    TableColours colours(palette, candidates, black, false, false, method);
    // The row where the light is 32 / 32; rows before it brighten and rows after it darken.
    constexpr int IDENTITY_ROW = QUAKE_ROWS / 2;
    for (int row = 0; row < QUAKE_ROWS; ++row)
        for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
            uint8_t& out = table[row * PALETTE_ENTRIES + entry];
            // Tested first, so fullbrights bypass both the palette row and the search.
            if (entry >= firstFullbright) out = static_cast<uint8_t>(entry);
            else if (row == IDENTITY_ROW) out = paletteRowEntry(colours, excluded, entry);
            else out = lookUp(colours, fade(colours, entry, QUAKE_ROWS - row, IDENTITY_ROW));
        }
    // The one byte after the 64 rows, which brings the size to 16385.
    table[QUAKE_ROWS * PALETTE_ENTRIES] = static_cast<uint8_t>(fullbrights);
    return table;
}

std::vector<uint8_t> makeTable(const TableRequest& request, const Palette& palette, SearchMethod method) {
    const TableRule& rule = request.rule;
    switch (request.kind) {
    case TableKind::COLORMAP: return makeColormap(palette, request.excluded, rule, method);
    case TableKind::TRANMAP: return makeTranmap(palette, request.percent, request.excluded, rule, method);
    case TableKind::BUILD_SHADES: return makeBuildPaletteDat(palette, request.shades, request.excluded, rule, method);
    case TableKind::QUAKE_COLORMAP:
        return makeQuakeColormap(palette, request.fullbrights, request.excluded, rule, method);
    }
    // Reached only if kind holds a value outside the enumerators; the caller then gets an empty
    // table.
    return {};
}

// The description is written only when true is returned. The three fixed sizes are told apart by
// size alone, and none of them exceeds BUILD_FIXED_SIZE, so they cannot be mistaken for a Build
// file.
bool describeTable(const uint8_t* data, size_t size, std::string& description) {
    if (size == COLORMAP_SIZE) {
        description = "colormap, Doom COLORMAP: 34 rows of 256";
    } else if (size == TRANMAP_SIZE) {
        description = "tranmap, Boom TRANMAP: 256 x 256";
    } else if (size == QUAKE_COLORMAP_SIZE) {
        // The last byte is the fullbright count that makeQuakeColormap appends.
        description = "quake-colormap, Quake colormap.lmp: 64 rows of 256, " + plural(data[size - 1], "fullbright", "fullbrights");
    } else if (size > BUILD_FIXED_SIZE) {
        // The size test above guarantees that the palette and the count can be read. A component
        // above 63 is not a six-bit value, so the data is refused.
        for (int i = 0; i < PALETTE_COMPONENTS; ++i)
            if (data[i] > 63) return false;
        // Read as signed 16 bits, low byte first: 0, 1 gives 256, while 0, 128 turns negative and
        // is refused below.
        const int shades = static_cast<int16_t>(data[PALETTE_COMPONENTS] | data[PALETTE_COMPONENTS + 1] << 8);
        // The sign is tested before the cast, since a negative count would become a huge size_t.
        // The size must then match the count exactly.
        if (shades <= 0 || size != BUILD_FIXED_SIZE + static_cast<size_t>(shades) * PALETTE_ENTRIES) return false;
        description = "build-shades, Build PALETTE.DAT: " + plural(shades, "shade table", "shade tables") +
                      " and a translucency table";
    } else {
        return false;
    }
    return true;
}
