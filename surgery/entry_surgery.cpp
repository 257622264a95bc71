#include "surgery/entry_surgery.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "tables/colour_search.h"

EntryMap identityMap() {
    EntryMap map;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) map[i] = static_cast<uint8_t>(i);
    return map;
}

bool isIdentity(const EntryMap& map) { return map == identityMap(); }

bool isPermutation(const EntryMap& map) {
    std::array<bool, PALETTE_ENTRIES> seen{};
    for (const uint8_t to : map) {
        if (seen[to]) return false;
        seen[to] = true;
    }
    return true;
}

EntryMap inverseMap(const EntryMap& map) {
    EntryMap back = identityMap();
    for (int i = 0; i < PALETTE_ENTRIES; ++i) back[map[i]] = static_cast<uint8_t>(i);
    return back;
}

EntryMap composeMaps(const EntryMap& first, const EntryMap& second) {
    EntryMap map;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) map[i] = second[first[i]];
    return map;
}

EntryMap swapEntries(int a, int b) {
    EntryMap map = identityMap();
    std::swap(map[a], map[b]);
    return map;
}

EntryMap moveEntry(int from, int to) {
    EntryMap map = identityMap();
    if (from < to) {
        for (int i = from + 1; i <= to; ++i) map[i] = static_cast<uint8_t>(i - 1);
    } else {
        for (int i = to; i < from; ++i) map[i] = static_cast<uint8_t>(i + 1);
    }
    map[from] = static_cast<uint8_t>(to);
    return map;
}

EntryMap reverseRange(EntryRange range) {
    EntryMap map = identityMap();
    for (int i = range.low; i <= range.high; ++i) map[i] = static_cast<uint8_t>(range.high - (i - range.low));
    return map;
}

namespace {

// The map that puts the range's entries in the order `order` lists them.
EntryMap mapFromOrder(EntryRange range, const std::vector<int>& order) {
    EntryMap map = identityMap();
    for (size_t place = 0; place < order.size(); ++place)
        map[order[place]] = static_cast<uint8_t>(range.low + static_cast<int>(place));
    return map;
}

std::vector<int> rangeEntries(EntryRange range) {
    std::vector<int> entries;
    for (int i = range.low; i <= range.high; ++i) entries.push_back(i);
    return entries;
}

Oklab entryColour(const PaletteColours& rgb, int entry) {
    PaletteData palette;
    for (int c = 0; c < 3; ++c) palette.rgb[entry][c] = rgb[entry][c];
    return oklabFromSrgb8(displayColour(palette, entry));
}

// Below this chroma a colour's hue is noise: it sorts with the greys.
constexpr float GREY_CHROMA = 0.02f;

}  // namespace

EntryMap sortRange(const PaletteColours& rgb, EntryRange range, SortKey key) {
    struct Keyed {
        int entry;
        float first, second;  // compared in this order
    };
    std::vector<Keyed> keyed;
    for (const int entry : rangeEntries(range)) {
        const Oklab lab = entryColour(rgb, entry);
        if (key == SortKey::LIGHTNESS) {
            keyed.push_back({entry, lab.L, 0});
        } else if (std::hypot(lab.a, lab.b) < GREY_CHROMA) {
            keyed.push_back({entry, -1, lab.L});  // greys before every hue
        } else {
            float angle = std::atan2(lab.b, lab.a);
            if (angle < 0) angle += 2 * std::numbers::pi_v<float>;
            keyed.push_back({entry, angle, lab.L});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    std::vector<int> order;
    for (const Keyed& k : keyed) order.push_back(k.entry);
    return mapFromOrder(range, order);
}

EntryMap mergeDuplicates(const PaletteColours& rgb, EntryRange range) {
    EntryMap map = identityMap();
    for (int i = range.low; i <= range.high; ++i) {
        for (int first = range.low; first < i; ++first) {
            if (map[first] == first && std::equal(rgb[first], rgb[first] + 3, rgb[i])) {
                map[i] = static_cast<uint8_t>(first);
                break;
            }
        }
    }
    return map;
}

EntryMap unusedToEnd(const EntryCounts& used, EntryRange range) {
    std::vector<int> order;
    for (const int entry : rangeEntries(range))
        if (used[entry] != 0) order.push_back(entry);
    for (const int entry : rangeEntries(range))
        if (used[entry] == 0) order.push_back(entry);
    return mapFromOrder(range, order);
}

void permutePalette(const PaletteColours& in, const EntryMap& map, PaletteColours& out) {
    std::array<bool, PALETTE_ENTRIES> reached{};
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        // A merge maps several entries to one: the first (the one kept) gives the colour.
        if (reached[map[i]]) continue;
        reached[map[i]] = true;
        std::copy(in[i], in[i] + 3, out[map[i]]);
    }
    for (int j = 0; j < PALETTE_ENTRIES; ++j)
        if (!reached[j]) std::copy(in[j], in[j] + 3, out[j]);
}

void remapPixels(uint8_t* pixels, size_t count, const EntryMap& map) {
    for (size_t i = 0; i < count; ++i) pixels[i] = map[pixels[i]];
}

void countEntries(const uint8_t* pixels, size_t count, EntryCounts& counts) {
    for (size_t i = 0; i < count; ++i) ++counts[pixels[i]];
}

namespace {

bool parseEntry(const std::string& text, int& entry) {
    if (text.empty() || text.size() > 3) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    entry = std::atoi(text.c_str());
    return entry < PALETTE_ENTRIES;
}

}  // namespace

bool parseEntryRange(const std::string& text, EntryRange& range) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        int entry = 0;
        if (!parseEntry(text, entry)) return false;
        range = {entry, entry};
        return true;
    }
    int low = 0, high = 0;
    if (!parseEntry(text.substr(0, dash), low) || !parseEntry(text.substr(dash + 1), high) || low > high) return false;
    range = {low, high};
    return true;
}

bool parseEntryPair(const std::string& text, int& a, int& b) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseEntry(text.substr(0, colon), a) && parseEntry(text.substr(colon + 1), b);
}

bool parseSortRequest(const std::string& text, SortKey& key, EntryRange& range) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (name == "lightness") {
        key = SortKey::LIGHTNESS;
    } else if (name == "hue") {
        key = SortKey::HUE;
    } else {
        return false;
    }
    range = {};
    return colon == std::string::npos || parseEntryRange(text.substr(colon + 1), range);
}

std::string describeMap(const EntryMap& map) {
    std::string text;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        if (map[i] == i) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(i) + "->" + std::to_string(map[i]);
    }
    return text.empty() ? "none" : text;
}

namespace {

std::string rangesWhere(const EntryCounts& counts, bool used, int& entries) {
    std::string text;
    entries = 0;
    for (int i = 0; i < PALETTE_ENTRIES;) {
        if ((counts[i] != 0) != used) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < PALETTE_ENTRIES && (counts[end + 1] != 0) == used) ++end;
        if (!text.empty()) text += ' ';
        text += end == i ? std::to_string(i) : std::to_string(i) + "-" + std::to_string(end);
        entries += end - i + 1;
        i = end + 1;
    }
    return text.empty() ? "none" : text;
}

}  // namespace

std::string describeUse(const EntryCounts& counts) {
    int used = 0, unused = 0;
    const std::string usedText = rangesWhere(counts, true, used);
    const std::string unusedText = rangesWhere(counts, false, unused);
    return "used: " + usedText + " (" + std::to_string(used) + (used == 1 ? " entry" : " entries") +
           "); unused: " + unusedText;
}
