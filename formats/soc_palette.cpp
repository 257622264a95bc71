// LibreOffice's colour tables (.soc): XML, a root element color-table (in
// the office: or ooo: namespace as the version that wrote it has it) whose
// children <draw:color draw:name="..." draw:color="#rrggbb"/> are the
// colours in order.
//
// The XML is read by a small parser for this one structure rather than a
// library, which the program does not otherwise need.  It takes what XML
// allows around the colours (a declaration, comments, processing
// instructions, CDATA, unknown elements, which are skipped with all they
// hold, character references and the five predefined entities) and
// refuses a DOCTYPE, whose entity declarations it would have to expand, so
// a file cannot make it do more than one pass over its bytes.  Elements
// and attributes are told by their local names.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/exchange_formats.h"

namespace {

// The depth counts the root and the elements open below it. readContent keeps them in a vector
// rather than by recursion, so this bounds that vector and not the call stack.
constexpr size_t MOST_DEPTH = 256;

// What writeSocBack needs to rewrite one colour in place: the bytes between the quotes, and the
// case of its digits. The span can be longer than seven bytes, as blanks around the value or
// character references in it count as they stand.
struct SocColour {
    size_t valueStart = 0, valueEnd = 0;  // the colour attribute's value as it stands in the file
    bool upperHex = false;
};

// The layout of one file, filled in as the parser goes, so that added colours look like those
// already there. The defaults also serve unparsed: writeSoc takes a fresh SocFile for the names of
// the elements it writes.
struct SocFile {
    std::vector<SocColour> colours;
    std::string colourTag = "draw:color";  // as the file names it
    std::string nameAttribute = "draw:name", colourAttribute = "draw:color";
    // Kept with its prefix, because an empty root that gains colours needs an end tag that matches
    // it exactly.
    std::string rootName;
    size_t lastColourEnd = 0;      // just after the last colour's element; 0 when none
    std::string indent = " ";      // the last colour's line, up to it
    size_t rootClose = 0;          // where the root's end tag, or "/>" if it is empty, begins
    bool rootEmpty = false;
    // Not set by the parsing; writeSocBack takes it from the original bytes before it builds new
    // lines.
    std::string lineEnd = "\n";
};

// Where the reading of a colour table is: the text, the layout found so
// far, and the colours (every one counted, past 256 too).
struct SocReading {
    // A view of the caller's bytes, not a copy, so those must outlive the reading.
    std::string_view text;
    SocFile& file;
    PaletteData* out;  // the names go here when given
    // The one cursor the parsing functions share: each starts at its own construct and, when it
    // succeeds, leaves this just after it.
    size_t at = 0;
    // Set through fail or failed, after which the callers return at once, so the first fault is
    // the one reported.
    FormatResult failure = {};
    size_t colours = 0;
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};
};

size_t lineOf(const SocReading& r, size_t offset) {
    const auto end = r.text.begin() + static_cast<long>(std::min(offset, r.text.size()));
    return 1 + static_cast<size_t>(std::count(r.text.begin(), end, '\n'));
}

// For functions that return a FormatResult. The result also stays in r.failure, where
// parseColourTable finds it after a bool function has failed.
FormatResult fail(SocReading& r, size_t offset, const std::string& what) {
    r.failure = failAtLine(lineOf(r, offset), what);
    return r.failure;
}
// The same for the bool functions, so that a fault can be recorded and returned in one statement.
bool failed(SocReading& r, size_t offset, const std::string& what) {
    fail(r, offset, what);
    return false;
}
// File content goes into messages through here, held to 40 bytes so that a huge name cannot make a
// huge message.
std::string shown(std::string_view name) { return std::string(name.substr(0, 40)); }
// Cuts after the first colon: "draw:color" gives "color", and a name without a prefix is returned
// whole. The result views the argument's characters, so it must not outlive them.
std::string_view localName(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
// The four characters XML counts as white space; std::isspace would take more and depend on the
// locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
void skipBlanks(SocReading& r) {
    while (r.at < r.text.size() && isBlank(r.text[r.at])) ++r.at;
}

// A missing end is reported on the line where the construct begins, since the end of the file
// would not help to find it. The cursor moves only when the end is found.
bool skipPast(SocReading& r, std::string_view end, const char* what) {
    const size_t start = r.at;
    const size_t found = r.text.find(end, r.at);
    if (found == std::string_view::npos) return failed(r, start, std::string("the file ends inside ") + what);
    r.at = found + end.size();
    return true;
}
bool comment(SocReading& r) { return skipPast(r, "-->", "a comment"); }
bool instruction(SocReading& r) { return skipPast(r, "?>", "a processing instruction"); }

// Stops at the first thing that is not a blank, a comment or an instruction, without judging it.
// At the end of the text the comparisons match nothing and it returns true, so parseColourTable is
// the one to report a missing root.
bool prolog(SocReading& r) {
    // A UTF-8 byte order mark counts only as the very first bytes, so it is looked for before the
    // loop.
    if (r.text.compare(0, 3, "\xEF\xBB\xBF") == 0) r.at = 3;
    for (;;) {
        skipBlanks(r);
        if (r.text.compare(r.at, 4, "<!--") == 0) {
            if (!comment(r)) return false;
        } else if (r.text.compare(r.at, 2, "<?") == 0) {
            if (!instruction(r)) return false;
        } else if (r.text.compare(r.at, 9, "<!DOCTYPE") == 0) {
            return failed(r, r.at, "a DOCTYPE: a colour table has none, and its entities are not read");
        } else {
            return true;
        }
    }
}

// Takes bytes up to a blank or one of the marks that end a name, and does not check that they are
// letters XML allows. A NUL byte ends the name too, because strchr also finds the terminator of
// its list.
bool readName(SocReading& r, std::string& out) {
    const size_t start = r.at;
    while (r.at < r.text.size() && !isBlank(r.text[r.at]) && std::strchr("/>=<\"'&", r.text[r.at]) == nullptr) ++r.at;
    if (r.at == start) {
        if (r.at >= r.text.size()) return failed(r, start, "the file ends inside a tag");
        return failed(r, start, "a tag or attribute without a name");
    }
    out.assign(r.text.substr(start, r.at - start));
    return true;
}

// A reference at r.at ('&'), its character or characters added to value.
bool reference(SocReading& r, std::string& value) {
    const size_t start = r.at;
    const size_t semicolon = r.text.find(';', r.at);
    // The semicolon may be at most 12 bytes after the '&', which leaves room for "&#x10FFFF;" with
    // two zeros more. Without the limit a stray '&' would pair with a semicolon far away in the
    // file.
    if (semicolon == std::string_view::npos || semicolon - r.at > 12)
        return failed(r, start, "an '&' that begins no reference");
    const std::string_view ref = r.text.substr(r.at + 1, semicolon - r.at - 1);
    // The cursor is past the reference from here on, so the faults below are reported at start.
    r.at = semicolon + 1;
    static const std::pair<const char*, char> PREDEFINED[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : PREDEFINED)
        if (ref == entity) {
            value += c;
            return true;
        }
    // Fewer than two characters cannot be '#' and a digit, and the size is tested first because
    // ref may be empty.
    if (ref.size() < 2 || ref[0] != '#')
        return failed(r, start, "the entity &" + shown(ref) + "; is not one XML defines, and a colour table declares none");
    // Only a small x marks hexadecimal, as in XML; "&#X41;" fails below at its 'X', which is no
    // decimal digit.
    const bool hex = ref[1] == 'x';
    uint32_t code = 0;
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty()) return failed(r, start, "a character reference without digits");
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return failed(r, start, "a character reference of " + shown(ref));
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // Tested after each digit, so code is at most 0x10FFFF before the next multiplication and
        // cannot overflow 32 bits.
        if (code > 0x10FFFF) return failed(r, start, "a character reference past U+10FFFF");
    }
    // XML's character range: tab, LF and CR are the only control characters below 0x20, and
    // surrogates, U+FFFE and U+FFFF are left out. "&#0;" is therefore refused.
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                         (code >= 0xE000 && code != 0xFFFE && code != 0xFFFF);
    if (!allowed) return failed(r, start, "a character reference to a character XML does not allow");
    // The character is stored as UTF-8, six bits to each following byte. "&#xE9;" becomes C3 A9
    // (0xE9 >> 6 is 3, the low six bits are 0x29), and "&#x20AC;" becomes E2 82 AC.
    if (code < 0x80) {
        value += static_cast<char>(code);
    } else if (code < 0x800) {
        value += static_cast<char>(0xC0 | code >> 6);
        value += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        value += static_cast<char>(0xE0 | code >> 12);
        value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        value += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        value += static_cast<char>(0xF0 | code >> 18);
        value += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        value += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}

// What startTag collects from a child of the root. The attribute names are kept as spelled, prefix
// included, and the offsets bound the raw colour value without its quotes.
struct Attributes {
    bool hasName = false, hasColour = false;
    std::string name, colour;
    std::string nameAttribute, colourAttribute;
    size_t colourStart = 0, colourEnd = 0;
};

// A start tag at r.at ('<'), to just after its '>'.
bool startTag(SocReading& r, std::string& tag, bool& empty, Attributes* wanted) {
    ++r.at;
    if (!readName(r, tag)) return false;
    for (;;) {
        // Remembered to tell whether a blank came before the next attribute, which XML requires:
        // a="1"b="2" is refused at the b.
        const size_t before = r.at;
        skipBlanks(r);
        if (r.at >= r.text.size()) return failed(r, before, "the file ends inside the tag <" + shown(tag) + ">");
        if (r.text[r.at] == '>') {
            ++r.at;
            empty = false;
            return true;
        }
        if (r.text.compare(r.at, 2, "/>") == 0) {
            r.at += 2;
            empty = true;
            return true;
        }
        if (r.at == before) return failed(r, r.at, "no blank before an attribute of <" + shown(tag) + ">");
        std::string attribute;
        if (!readName(r, attribute)) return false;
        skipBlanks(r);
        if (r.at >= r.text.size()) return failed(r, r.at, "the file ends inside the tag <" + shown(tag) + ">");
        if (r.at >= r.text.size() || r.text[r.at] != '=')
            return failed(r, r.at, "the attribute " + shown(attribute) + " has no value");
        ++r.at;
        skipBlanks(r);
        if (r.at >= r.text.size() || (r.text[r.at] != '"' && r.text[r.at] != '\''))
            return failed(r, r.at, "the value of " + shown(attribute) + " is not in quotes");
        // Either quote may open the value, and only the same one closes it, so the other can stand
        // inside.
        const char quote = r.text[r.at++];
        const size_t valueStart = r.at;
        std::string value;
        for (;;) {
            if (r.at >= r.text.size()) return failed(r, valueStart, "the file ends inside the value of " + shown(attribute));
            const char c = r.text[r.at];
            if (c == quote) break;
            if (c == '<') return failed(r, r.at, "a '<' inside the value of " + shown(attribute));
            if (c == '&') {
                // A referenced character goes straight into value and misses the normalising
                // below: "&#10;" stays a line feed, while a literal line feed becomes a space. The
                // line feeds that escaped writes come back through here.
                if (!reference(r, value)) return false;
                continue;
            }
            value += isBlank(c) ? ' ' : c;  // as XML normalises an attribute's blanks
            ++r.at;
        }
        // valueEnd is the offset of the closing quote, and the cursor steps past it.
        const size_t valueEnd = r.at++;
        // With no Attributes given, the tag has still been checked in full; only its values are
        // dropped.
        if (wanted == nullptr) continue;
        // The prefix is not compared, so draw:name and a plain name both count. If two attributes
        // share a local name, the later one wins.
        if (localName(attribute) == "name") {
            wanted->hasName = true;
            wanted->name = value;
            wanted->nameAttribute = attribute;
        } else if (localName(attribute) == "color") {
            wanted->hasColour = true;
            wanted->colour = value;
            wanted->colourAttribute = attribute;
            wanted->colourStart = valueStart;
            wanted->colourEnd = valueEnd;
        }
    }
}

// Records one colour: its place in the file, the spelling of its attributes and, while the palette
// has room, its value and name. tagAt serves only to report a colour attribute that is missing.
bool takeColour(SocReading& r, const Attributes& attributes, size_t tagAt) {
    if (!attributes.hasColour) return failed(r, tagAt, "a colour without its " + r.file.colourAttribute + " attribute");
    const std::string_view value = trimmed(attributes.colour);
    uint8_t rgb[3];
    // The length is tested first, so short forms such as #fff are refused rather than widened.
    if (value.size() != 7 || value[0] != '#' || !parseHexLine(value, rgb))
        return failed(r, attributes.colourStart, "the colour " + quoted(attributes.colour) + " is not #rrggbb");
    SocColour found;
    found.valueStart = attributes.colourStart;
    found.valueEnd = attributes.colourEnd;
    // Upper case needs at least one capital and no small letter: #FF8000 gives true, while #112233
    // and #FFaa00 give false and are rewritten in small letters.
    found.upperHex = value.find_first_of("ABCDEF") != std::string_view::npos &&
                     value.find_first_of("abcdef") == std::string_view::npos;
    // Stored past 256 too, so the size of this list is the number of colours in the file.
    r.file.colours.push_back(found);
    if (!attributes.colourAttribute.empty()) r.file.colourAttribute = attributes.colourAttribute;
    // A colour may lack a name, and then the spelling seen earlier, or the default, stays for the
    // elements writeSocBack adds.
    if (!attributes.nameAttribute.empty()) r.file.nameAttribute = attributes.nameAttribute;
    if (r.colours < PALETTE_ENTRIES) {
        std::memcpy(r.rgb8[r.colours], rgb, 3);
        // A colour without a name adds an empty string, so that names and colours keep the same
        // index.
        if (r.out != nullptr) r.out->colourNames.push_back(attributes.name);
    }
    ++r.colours;
    return true;
}

// The root's content, to just after its end tag.
bool readContent(SocReading& r, const std::string& root) {
    // The elements now open, the root first. A size of 1 therefore means that the next start tag
    // is a direct child of the root.
    std::vector<std::string> open{root};
    while (!open.empty()) {
        // Jumps over plain text to the next markup or reference; the text between is neither kept
        // nor checked.
        const size_t next = r.text.find_first_of("<&", r.at);
        if (next == std::string_view::npos)
            return failed(r, r.text.size(), "the file ends inside <" + shown(open.back()) + ">");
        r.at = next;
        if (r.text[r.at] == '&') {  // text is of no use, but is checked as XML
            std::string ignored;
            if (!reference(r, ignored)) return false;
            continue;
        }
        // The order matters: comments and CDATA also begin with "<!", so they must be tried before
        // the test that refuses declarations.
        if (r.text.compare(r.at, 4, "<!--") == 0) {
            if (!comment(r)) return false;
        } else if (r.text.compare(r.at, 9, "<![CDATA[") == 0) {
            if (!skipPast(r, "]]>", "a CDATA section")) return false;
        } else if (r.text.compare(r.at, 2, "<?") == 0) {
            if (!instruction(r)) return false;
        } else if (r.text.compare(r.at, 2, "<!") == 0) {
            return failed(r, r.at, "a declaration inside the colour table");
        } else if (r.text.compare(r.at, 2, "</") == 0) {
            const size_t tagAt = r.at;
            r.at += 2;
            std::string closed;
            if (!readName(r, closed)) return false;
            skipBlanks(r);
            if (r.at >= r.text.size() || r.text[r.at] != '>') return failed(r, tagAt, "the end tag </" + shown(closed) + "> is not closed");
            // Compared with the prefix, as XML wants the end tag to repeat the start tag's name
            // exactly.
            if (closed != open.back())
                return failed(r, tagAt, "</" + shown(closed) + "> ends <" + shown(open.back()) + ">");
            ++r.at;
            open.pop_back();
            if (open.empty()) r.file.rootClose = tagAt;
            // With only the root left open, the element just closed was its child. This is the end
            // of a colour written as a start and an end tag; one written with "/>" has its end
            // recorded below.
            if (open.size() == 1 && localName(closed) == "color") r.file.lastColourEnd = r.at;
        } else {
            const size_t tagAt = r.at;
            std::string tag;
            bool empty = false;
            Attributes attributes;
            // Only children of the root can be colours. A color element deeper down is checked and
            // skipped with the element that holds it.
            const bool child = open.size() == 1;
            if (!startTag(r, tag, empty, child ? &attributes : nullptr)) return false;
            if (child && localName(tag) == "color") {
                r.file.colourTag = tag;
                if (!takeColour(r, attributes, tagAt)) return false;
                const size_t lineStart = r.text.rfind('\n', tagAt);
                // Without a line end before the tag, its line starts at the first byte of the
                // file.
                const size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
                const std::string_view before = r.text.substr(from, tagAt - from);
                // The text before the tag is an indent only if it is all blanks; when something
                // else shares the line, one space is used. Later colours overwrite it, so the last
                // one's stays.
                r.file.indent = std::all_of(before.begin(), before.end(), isBlank) ? std::string(before) : " ";
                if (!r.file.indent.empty() && r.file.indent.back() == '\r') r.file.indent.pop_back();
                if (empty) r.file.lastColourEnd = r.at;
            }
            if (!empty) {
                // Tested before the push, and only for elements that stay open, so an empty
                // element may stand inside the 256th level.
                if (open.size() >= MOST_DEPTH)
                    return failed(r, tagAt, "elements nested more than " + std::to_string(MOST_DEPTH) + " deep");
                open.push_back(tag);
            }
        }
    }
    return true;
}

// Runs the whole grammar in order: prolog, root, content, trailer. A table without colours is
// accepted, and the caller sees a count of 0.
FormatResult parseColourTable(SocReading& r) {
    if (!prolog(r)) return r.failure;
    if (r.at >= r.text.size() || r.text[r.at] != '<') return fail(r, r.at, "no root element");
    const size_t rootAt = r.at;
    std::string root;
    bool empty = false;
    if (!startTag(r, root, empty, nullptr)) return r.failure;
    if (localName(root) != "color-table")
        return fail(r, rootAt, "the root element is <" + shown(root) + ">, not a color-table");
    r.file.rootName = root;
    if (empty) {
        r.file.rootEmpty = true;
        // startTag has just passed "/>", so two bytes back is where writeSocBack can open the
        // root.
        r.file.rootClose = r.at - 2;
    } else if (!readContent(r, root)) {
        return r.failure;
    }
    // After the root, only what may follow it.
    for (;;) {
        skipBlanks(r);
        if (r.at >= r.text.size()) break;
        if (r.text.compare(r.at, 4, "<!--") == 0) {
            if (!comment(r)) return r.failure;
        } else if (r.text.compare(r.at, 2, "<?") == 0) {
            if (!instruction(r)) return r.failure;
        } else {
            return fail(r, r.at, "more after the end of the colour table");
        }
    }
    return formatOk();
}

// For writeSocBack, which needs the layout alone: without a palette to fill, the names are checked
// but not collected.
FormatResult parseSoc(const uint8_t* data, size_t size, SocFile& file) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SocReading reading{.text = text, .file = file, .out = nullptr};
    return parseColourTable(reading);
}

// Text for an attribute value: the XML escapes, and nothing XML 1.0 does
// not allow.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Written as references because a reader turns literal tabs and line ends in an attribute
        // into spaces, as startTag does.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // Other control characters become U+FFFD. The cast matters where char is signed: the
            // bytes of UTF-8 sequences would be negative there and be replaced as well.
            if (static_cast<unsigned char>(c) < 0x20) out += "\xEF\xBF\xBD";
            else out += c;
        }
    }
    return out;
}

// High four bits first: 255, 128, 0 gives #ff8000.
void appendHexColour(std::string& out, const uint8_t* rgb, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += '#';
    for (int c = 0; c < 3; ++c) {
        out += digits[rgb[c] >> 4];
        out += digits[rgb[c] & 0xF];
    }
}

// Gives the element alone, without indent or line end, since those differ between a new file and a
// write-back.
std::string colourElement(const SocFile& file, const std::string& name, const uint8_t* rgb) {
    std::string element = "<" + file.colourTag + " " + file.nameAttribute + "=\"" + escaped(name) + "\" " +
                          file.colourAttribute + "=\"";
    appendHexColour(element, rgb, false);
    return element + "\"/>";
}

}  // namespace

FormatResult readSoc(const uint8_t* data, size_t size, PaletteData& out) {
    SocFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SocReading reading{.text = text, .file = file, .out = &out};
    // Names go into out while the parsing runs, so after a failure out may already hold some of
    // them.
    const FormatResult result = parseColourTable(reading);
    if (!result.ok) return result;
    const int kept = static_cast<int>(std::min<size_t>(reading.colours, PALETTE_ENTRIES));
    takeEightBit(reading.rgb8, kept, false, out);
    // The full count and not the kept one: a file of 300 colours gives 256 entries and 300 here.
    out.fileEntries = static_cast<int>(reading.colours);
    if (reading.colours > PALETTE_ENTRIES)
        out.warnings.push_back(std::to_string(reading.colours) +
                               " colours, more than the 256 a palette holds: the first 256 are read, and a save "
                               "keeps the rest as they are");
    return formatOk();
}

bool writeSoc(const PaletteData& palette, const EightBitPalette& rgb, std::vector<uint8_t>& out, std::string&) {
    // In the newer form LibreOffice's own libreoffice.soc has.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ooo:color-table xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns:ooo=\"http://openoffice.org/2004/office\">\n";
    // Its default names use the draw prefix, which the root element above declares.
    const SocFile layout;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        text += ' ';
        text += colourElement(layout, swatchName(palette, entry), rgb[entry]);
        text += '\n';
    }
    text += "</ooo:color-table>\n";
    // Appends and does not clear, so out should come in empty for the result to be a file of its
    // own.
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

// Changes only the values of changed colours and adds the new ones; everything else, comments and
// unknown elements included, keeps its bytes.
void writeSocBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out) {
    SocFile file;
    // Set first, so that the early return below leaves the file as it was.
    out = palette.original;
    if (!parseSoc(palette.original.data(), palette.original.size(), file).ok) return;  // it read before
    file.lineEnd = firstLineEnd(palette.original.data(), palette.original.size());
    // The offsets all refer to the original bytes, and applyByteEdits applies them together, so no
    // edit has to allow for another's change in length.
    std::vector<ByteEdit> edits;
    // The palette entries that have a colour in the file. For a file of 300 this is 256, and the
    // other 44 are not touched.
    const size_t held = std::min(file.colours.size(), size_t{PALETTE_ENTRIES});
    for (size_t entry = 0; entry < held; ++entry) {
        if (!changed[entry]) continue;
        const SocColour& colour = file.colours[entry];
        std::string value;
        appendHexColour(value, rgb[entry], colour.upperHex);
        edits.push_back({colour.valueStart, colour.valueEnd - colour.valueStart, std::vector<uint8_t>(value.begin(), value.end())});
    }
    if (count > static_cast<int>(held)) {
        std::string added;
        for (int entry = static_cast<int>(held); entry < count; ++entry) {
            const std::string element = colourElement(file, swatchName(palette, entry), rgb[entry]);
            // After the last colour, each on a line of its own as the others are.
            if (file.lastColourEnd != 0) added += file.lineEnd + file.indent + element;
            else added += file.indent + element + file.lineEnd;
        }
        // New colours go right after the last one, whose line end then closes the last new line.
        // In a table without colours they go before the root's end tag and bring their own line
        // ends.
        if (file.lastColourEnd != 0) {
            edits.push_back({file.lastColourEnd, 0, std::vector<uint8_t>(added.begin(), added.end())});
        } else if (file.rootEmpty) {
            // The "/>" of an empty root, two bytes, is replaced by ">", the new lines and an end
            // tag.
            const std::string opened = ">" + file.lineEnd + added + "</" + file.rootName + ">";
            edits.push_back({file.rootClose, 2, std::vector<uint8_t>(opened.begin(), opened.end())});
        } else {
            edits.push_back({file.rootClose, 0, std::vector<uint8_t>(added.begin(), added.end())});
        }
    }
    out = applyByteEdits(palette.original, std::move(edits));
}

// Finds the root element's name without checking the XML before it, so a damaged colour table is
// still recognised and its fault is named by readSoc.
bool looksLikeSoc(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return false;
        if (text.compare(at, 9, "<!DOCTYPE") == 0) {
            // Passed over here, to be refused by the reading, which names it.
            const size_t subset = text.find_first_of("[>", at);
            // An internal subset holds declarations with '>' of their own, so when '[' comes first
            // the end is looked for as "]>".
            const bool internal = subset != std::string_view::npos && text[subset] == '[';
            const size_t end = internal ? text.find("]>", subset) : subset;
            if (end == std::string_view::npos) return false;
            at = end + (internal ? 2 : 1);
            continue;
        }
        if (text.compare(at, 4, "<!--") == 0 || text.compare(at, 2, "<?") == 0) {
            const std::string_view close = text[at + 1] == '!' ? "-->" : "?>";
            const size_t end = text.find(close, at);
            if (end == std::string_view::npos) return false;
            at = end + close.size();
            continue;
        }
        if (text[at] != '<') return false;
        size_t end = at + 1;
        while (end < text.size() && std::strchr(" \t\r\n/>", text[end]) == nullptr) ++end;
        std::string_view root = text.substr(at + 1, end - at - 1);
        const size_t colon = root.find(':');
        if (colon != std::string_view::npos) root = root.substr(colon + 1);
        // A name that runs to the end of the data may be cut short, as "color-table" could be the
        // start of a longer name, so a delimiter must follow it.
        return root == "color-table" && end < text.size();
    }
}
