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

constexpr size_t MOST_DEPTH = 256;

struct SocColour {
    size_t valueStart = 0, valueEnd = 0;  // the colour attribute's value as it stands in the file
    bool upperHex = false;
};

struct SocFile {
    std::vector<SocColour> colours;
    std::string colourTag = "draw:color";  // as the file names it
    std::string nameAttribute = "draw:name", colourAttribute = "draw:color";
    std::string rootName;
    size_t lastColourEnd = 0;      // just after the last colour's element; 0 when none
    std::string indent = " ";      // the last colour's line, up to it
    size_t rootClose = 0;          // where the root's end tag, or "/>" if it is empty, begins
    bool rootEmpty = false;
    std::string lineEnd = "\n";
};

class SocParser {
public:
    SocParser(std::string_view text, SocFile& file, PaletteData* out) : text_(text), file_(file), out_(out) {}

    FormatResult parse() {
        if (!prolog()) return failure_;
        if (at_ >= text_.size() || text_[at_] != '<') return fail(at_, "no root element");
        const size_t rootAt = at_;
        std::string root;
        bool empty = false;
        if (!startTag(root, empty, nullptr)) return failure_;
        if (localName(root) != "color-table")
            return fail(rootAt, "the root element is <" + shown(root) + ">, not a color-table");
        file_.rootName = root;
        if (empty) {
            file_.rootEmpty = true;
            file_.rootClose = at_ - 2;
        } else if (!content(root)) {
            return failure_;
        }
        // After the root, only what may follow it.
        for (;;) {
            skipBlanks();
            if (at_ >= text_.size()) break;
            if (text_.compare(at_, 4, "<!--") == 0) {
                if (!comment()) return failure_;
            } else if (text_.compare(at_, 2, "<?") == 0) {
                if (!instruction()) return failure_;
            } else {
                return fail(at_, "more after the end of the colour table");
            }
        }
        return formatOk();
    }

    size_t colours = 0;  // every colour, past 256 too
    uint8_t rgb8[PALETTE_ENTRIES][3] = {};

private:
    std::string_view text_;
    SocFile& file_;
    PaletteData* out_;
    size_t at_ = 0;
    FormatResult failure_;

    size_t lineOf(size_t offset) const {
        return 1 + static_cast<size_t>(std::count(text_.begin(), text_.begin() + static_cast<long>(std::min(offset, text_.size())), '\n'));
    }
    FormatResult fail(size_t offset, const std::string& what) {
        failure_ = failAtLine(lineOf(offset), what);
        return failure_;
    }
    bool failed(size_t offset, const std::string& what) {
        fail(offset, what);
        return false;
    }
    static std::string shown(std::string_view name) { return std::string(name.substr(0, 40)); }
    static std::string_view localName(std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    }

    bool skipPast(std::string_view end, const char* what) {
        const size_t start = at_;
        const size_t found = text_.find(end, at_);
        if (found == std::string_view::npos) return failed(start, std::string("the file ends inside ") + what);
        at_ = found + end.size();
        return true;
    }
    bool comment() { return skipPast("-->", "a comment"); }
    bool instruction() { return skipPast("?>", "a processing instruction"); }

    bool prolog() {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
        for (;;) {
            skipBlanks();
            if (text_.compare(at_, 4, "<!--") == 0) {
                if (!comment()) return false;
            } else if (text_.compare(at_, 2, "<?") == 0) {
                if (!instruction()) return false;
            } else if (text_.compare(at_, 9, "<!DOCTYPE") == 0) {
                return failed(at_, "a DOCTYPE: a colour table has none, and its entities are not read");
            } else {
                return true;
            }
        }
    }

    bool name(std::string& out) {
        const size_t start = at_;
        while (at_ < text_.size() && !isBlank(text_[at_]) && std::strchr("/>=<\"'&", text_[at_]) == nullptr) ++at_;
        if (at_ == start) {
            if (at_ >= text_.size()) return failed(start, "the file ends inside a tag");
            return failed(start, "a tag or attribute without a name");
        }
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    // A reference at at_ ('&'), its character or characters added to value.
    bool reference(std::string& value) {
        const size_t start = at_;
        const size_t semicolon = text_.find(';', at_);
        if (semicolon == std::string_view::npos || semicolon - at_ > 12)
            return failed(start, "an '&' that begins no reference");
        const std::string_view ref = text_.substr(at_ + 1, semicolon - at_ - 1);
        at_ = semicolon + 1;
        static const std::pair<const char*, char> PREDEFINED[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, c] : PREDEFINED)
            if (ref == entity) {
                value += c;
                return true;
            }
        if (ref.size() < 2 || ref[0] != '#')
            return failed(start, "the entity &" + shown(ref) + "; is not one XML defines, and a colour table declares none");
        const bool hex = ref[1] == 'x';
        uint32_t code = 0;
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return failed(start, "a character reference without digits");
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return failed(start, "a character reference of " + shown(ref));
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            if (code > 0x10FFFF) return failed(start, "a character reference past U+10FFFF");
        }
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) ||
                             (code >= 0xE000 && code != 0xFFFE && code != 0xFFFF);
        if (!allowed) return failed(start, "a character reference to a character XML does not allow");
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

    struct Attributes {
        bool hasName = false, hasColour = false;
        std::string name, colour;
        std::string nameAttribute, colourAttribute;
        size_t colourStart = 0, colourEnd = 0;
    };

    // A start tag at at_ ('<'), to just after its '>'.
    bool startTag(std::string& tag, bool& empty, Attributes* wanted) {
        ++at_;
        if (!name(tag)) return false;
        for (;;) {
            const size_t before = at_;
            skipBlanks();
            if (at_ >= text_.size()) return failed(before, "the file ends inside the tag <" + shown(tag) + ">");
            if (text_[at_] == '>') {
                ++at_;
                empty = false;
                return true;
            }
            if (text_.compare(at_, 2, "/>") == 0) {
                at_ += 2;
                empty = true;
                return true;
            }
            if (at_ == before) return failed(at_, "no blank before an attribute of <" + shown(tag) + ">");
            std::string attribute;
            if (!name(attribute)) return false;
            skipBlanks();
            if (at_ >= text_.size()) return failed(at_, "the file ends inside the tag <" + shown(tag) + ">");
            if (at_ >= text_.size() || text_[at_] != '=')
                return failed(at_, "the attribute " + shown(attribute) + " has no value");
            ++at_;
            skipBlanks();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
                return failed(at_, "the value of " + shown(attribute) + " is not in quotes");
            const char quote = text_[at_++];
            const size_t valueStart = at_;
            std::string value;
            for (;;) {
                if (at_ >= text_.size()) return failed(valueStart, "the file ends inside the value of " + shown(attribute));
                const char c = text_[at_];
                if (c == quote) break;
                if (c == '<') return failed(at_, "a '<' inside the value of " + shown(attribute));
                if (c == '&') {
                    if (!reference(value)) return false;
                    continue;
                }
                value += isBlank(c) ? ' ' : c;  // as XML normalises an attribute's blanks
                ++at_;
            }
            const size_t valueEnd = at_++;
            if (wanted == nullptr) continue;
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

    bool colour(const Attributes& attributes, size_t tagAt) {
        if (!attributes.hasColour) return failed(tagAt, "a colour without its " + file_.colourAttribute + " attribute");
        const std::string_view value = trimmed(attributes.colour);
        uint8_t rgb[3];
        if (value.size() != 7 || value[0] != '#' || !parseHexLine(value, rgb))
            return failed(attributes.colourStart, "the colour " + quoted(attributes.colour) + " is not #rrggbb");
        SocColour found;
        found.valueStart = attributes.colourStart;
        found.valueEnd = attributes.colourEnd;
        found.upperHex = value.find_first_of("ABCDEF") != std::string_view::npos &&
                         value.find_first_of("abcdef") == std::string_view::npos;
        file_.colours.push_back(found);
        if (!attributes.colourAttribute.empty()) file_.colourAttribute = attributes.colourAttribute;
        if (!attributes.nameAttribute.empty()) file_.nameAttribute = attributes.nameAttribute;
        if (colours < PALETTE_ENTRIES) {
            std::memcpy(rgb8[colours], rgb, 3);
            if (out_ != nullptr) out_->colourNames.push_back(attributes.name);
        }
        ++colours;
        return true;
    }

    // The root's content, to just after its end tag.
    bool content(const std::string& root) {
        std::vector<std::string> open{root};
        while (!open.empty()) {
            const size_t next = text_.find_first_of("<&", at_);
            if (next == std::string_view::npos)
                return failed(text_.size(), "the file ends inside <" + shown(open.back()) + ">");
            at_ = next;
            if (text_[at_] == '&') {  // text is of no use, but is checked as XML
                std::string ignored;
                if (!reference(ignored)) return false;
                continue;
            }
            if (text_.compare(at_, 4, "<!--") == 0) {
                if (!comment()) return false;
            } else if (text_.compare(at_, 9, "<![CDATA[") == 0) {
                if (!skipPast("]]>", "a CDATA section")) return false;
            } else if (text_.compare(at_, 2, "<?") == 0) {
                if (!instruction()) return false;
            } else if (text_.compare(at_, 2, "<!") == 0) {
                return failed(at_, "a declaration inside the colour table");
            } else if (text_.compare(at_, 2, "</") == 0) {
                const size_t tagAt = at_;
                at_ += 2;
                std::string closed;
                if (!name(closed)) return false;
                skipBlanks();
                if (at_ >= text_.size() || text_[at_] != '>') return failed(tagAt, "the end tag </" + shown(closed) + "> is not closed");
                if (closed != open.back())
                    return failed(tagAt, "</" + shown(closed) + "> ends <" + shown(open.back()) + ">");
                ++at_;
                open.pop_back();
                if (open.empty()) file_.rootClose = tagAt;
                if (open.size() == 1 && localName(closed) == "color") file_.lastColourEnd = at_;
            } else {
                const size_t tagAt = at_;
                std::string tag;
                bool empty = false;
                Attributes attributes;
                const bool child = open.size() == 1;
                if (!startTag(tag, empty, child ? &attributes : nullptr)) return false;
                if (child && localName(tag) == "color") {
                    file_.colourTag = tag;
                    if (!colour(attributes, tagAt)) return false;
                    const size_t lineStart = text_.rfind('\n', tagAt);
                    const size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
                    const std::string_view before = text_.substr(from, tagAt - from);
                    file_.indent = std::all_of(before.begin(), before.end(), isBlank) ? std::string(before) : " ";
                    if (!file_.indent.empty() && file_.indent.back() == '\r') file_.indent.pop_back();
                    if (empty) file_.lastColourEnd = at_;
                }
                if (!empty) {
                    if (open.size() >= MOST_DEPTH)
                        return failed(tagAt, "elements nested more than " + std::to_string(MOST_DEPTH) + " deep");
                    open.push_back(tag);
                }
            }
        }
        return true;
    }
};

FormatResult parseSoc(const uint8_t* data, size_t size, SocFile& file) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SocParser parser(text, file, nullptr);
    return parser.parse();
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
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) out += "\xEF\xBF\xBD";
            else out += c;
        }
    }
    return out;
}

void appendHexColour(std::string& out, const uint8_t* rgb, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += '#';
    for (int c = 0; c < 3; ++c) {
        out += digits[rgb[c] >> 4];
        out += digits[rgb[c] & 0xF];
    }
}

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
    SocParser parser(text, file, &out);
    const FormatResult result = parser.parse();
    if (!result.ok) return result;
    const int kept = static_cast<int>(std::min<size_t>(parser.colours, PALETTE_ENTRIES));
    takeEightBit(parser.rgb8, kept, false, out);
    out.fileEntries = static_cast<int>(parser.colours);
    if (parser.colours > PALETTE_ENTRIES)
        out.warnings.push_back(std::to_string(parser.colours) +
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
    const SocFile layout;
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        text += ' ';
        text += colourElement(layout, swatchName(palette, entry), rgb[entry]);
        text += '\n';
    }
    text += "</ooo:color-table>\n";
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

void writeSocBack(const PaletteData& palette, const EightBitPalette& rgb, const bool (&changed)[PALETTE_ENTRIES],
                  int count, std::vector<uint8_t>& out) {
    SocFile file;
    out = palette.original;
    if (!parseSoc(palette.original.data(), palette.original.size(), file).ok) return;  // it read before
    file.lineEnd = firstLineEnd(palette.original.data(), palette.original.size());
    std::vector<ByteEdit> edits;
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
        if (file.lastColourEnd != 0) {
            edits.push_back({file.lastColourEnd, 0, std::vector<uint8_t>(added.begin(), added.end())});
        } else if (file.rootEmpty) {
            const std::string opened = ">" + file.lineEnd + added + "</" + file.rootName + ">";
            edits.push_back({file.rootClose, 2, std::vector<uint8_t>(opened.begin(), opened.end())});
        } else {
            edits.push_back({file.rootClose, 0, std::vector<uint8_t>(added.begin(), added.end())});
        }
    }
    out = applyByteEdits(palette.original, std::move(edits));
}

bool looksLikeSoc(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return false;
        if (text.compare(at, 9, "<!DOCTYPE") == 0) {
            // Passed over here, to be refused by the reading, which names it.
            const size_t subset = text.find_first_of("[>", at);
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
        return root == "color-table" && end < text.size();
    }
}
