/*
 * Converts scenario steps between memory and their outside forms, and reads the variable list.
 * Text is cut into lines and TAB fields as views, which are copied into strings when a step is
 * filled. Lines of a scenario file look up their targets among the neighbours while they are
 * parsed; steps from the ScriptText text or the binary block come back with no window and no
 * dispatch, and ResolveStepTargets fills these in later. The two text forms order their fields
 * differently, so each writer has to change together with its reader.
 */
#include "components/scripting/common/scenario/steps.h"

#include <fstream>

#include "framework/scriptname.h"
#include "platform/fileio/readfile.h"

namespace orv::scripting {

namespace {

// The TAB fields of a line; empty when a field is above the bound.
std::vector<std::string_view> tabFields(std::string_view line) {
    // The views point into the caller's buffer and must not outlive it. An empty line still gives
    // one empty field, so an empty result means that a field was over the bound.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (fields.back().size() > kMaxScenarioField) return {};
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// The next line of the text (its LF or CR LF dropped), removed from the text.
std::string_view takeLine(std::string_view& text) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // For a last line without LF, npos + 1 would wrap to 0 and remove nothing, and the loop in
    // ParseVariableList would not end.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::string field(const std::vector<std::string_view>& f, std::size_t i) {
    return i < f.size() ? std::string(f[i]) : std::string();
}

const naibInfoS* lastNamed(const std::vector<naibInfoS>& neighbours, const std::string& name) {
    // The result points into the list, so it holds while the list is unchanged; null when no name
    // matches.
    const naibInfoS* found = nullptr;
    for (const naibInfoS& n : neighbours)
        if (n.name == name) found = &n;
    return found;
}

}  // namespace

std::string StepScriptName(const std::string& objectName, const std::string& ownCaption) {
    return objectName == ownCaption ? std::string("This") : TransliterateScriptName(objectName);
}

void ResolveStepTargets(std::vector<ChosenObjectS>& steps, const std::vector<naibInfoS>& neighbours) {
    for (ChosenObjectS& s : steps)
        if (const naibInfoS* n = lastNamed(neighbours, s.objectName)) {
            s.hwnd = n->hwnd;
            s.dispatch = n->dispatch;
        }
}

ChosenObjectS ParseScenarioLine(std::string_view line, const std::string& ownCaption,
                                const std::vector<naibInfoS>& neighbours) {
    const auto f = tabFields(line);
    ChosenObjectS s;
    if (f.empty()) return s;
    s.objectName = field(f, 0);
    s.kind = field(f, 1);
    s.function = field(f, 2);
    s.argTypes = field(f, 3);
    s.args = field(f, 4);
    // This derived name stands when no neighbour has the caption; otherwise the neighbour's own
    // script name replaces it below.
    s.scriptName = StepScriptName(s.objectName, ownCaption);
    if (const naibInfoS* n = lastNamed(neighbours, s.objectName)) {
        s.hwnd = n->hwnd;
        s.objectName = n->name;
        s.scriptName = n->scriptName;
        s.dispatch = n->dispatch;
    }
    s.targetChosen = true;
    return s;
}

std::vector<ChosenObjectS> ParseScenarioText(std::string_view text, const std::string& ownCaption,
                                             const std::vector<naibInfoS>& neighbours) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<ChosenObjectS> steps;
    for (std::size_t lines = 0; !text.empty() && lines < kMaxScenarioSteps; ++lines) {
        const std::string_view line = takeLine(text);
        // A line with an over-long field is dropped here, because ParseScenarioLine would return
        // it as a blank step.
        if (line.empty() || tabFields(line).empty()) continue;
        steps.push_back(ParseScenarioLine(line, ownCaption, neighbours));
    }
    return steps;
}

std::string ScenarioFileText(const std::vector<ChosenObjectS>& steps) {
    std::string text = "\xEF\xBB\xBF";
    for (const ChosenObjectS& s : steps)
        if (!s.deleted)
            text += s.objectName + '\t' + s.kind + '\t' + s.function + '\t' + s.argTypes + '\t' + s.args + "\r\n";
    return text;
}

bool WriteScenarioFile(const std::filesystem::path& file, const std::vector<ChosenObjectS>& steps) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ScenarioFileText(steps);
    // Written data may still sit in the stream's buffer, so the state is tested after the flush. A
    // failed open or write also ends here as false.
    return static_cast<bool>(out.flush());
}

std::vector<ChosenObjectS> ReadScenarioFile(const std::filesystem::path& file, const std::string& ownCaption,
                                            const std::vector<naibInfoS>& neighbours) {
    std::string text;
    if (fileio::ReadWholeFile(file, kMaxScenarioFileBytes, text) != fileio::ReadStatus::Ok) return {};
    return ParseScenarioText(text, ownCaption, neighbours);
}

std::string ScriptTextOf(const std::vector<ChosenObjectS>& steps) {
    std::string text;
    for (const ChosenObjectS& s : steps)
        text += s.objectName + '\t' + s.scriptName + '\t' + s.function + '\t' + s.kind + '\t' + s.argTypes + '\t' +
                s.args + '\n';
    return text;
}

std::vector<ChosenObjectS> StepsOfScriptText(std::string_view text) {
    std::vector<ChosenObjectS> steps;
    // The LF is looked up in the condition and the line removed in the loop's last part, so a
    // continue also moves on. An empty line becomes a step with empty fields, and a skipped
    // over-long line does not count towards the bound.
    for (std::size_t lf; steps.size() < kMaxScenarioSteps && (lf = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(lf + 1)) {
        const auto f = tabFields(text.substr(0, lf));
        if (f.empty()) continue;
        ChosenObjectS s;
        s.objectName = field(f, 0);
        s.scriptName = field(f, 1);
        s.function = field(f, 2);
        s.kind = field(f, 3);
        s.argTypes = field(f, 4);
        s.args = field(f, 5);
        steps.push_back(std::move(s));
    }
    return steps;
}

std::vector<varInfoS> ParseVariableList(std::string_view text) {
    std::vector<varInfoS> vars;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const std::string_view value = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        // "A TAB 1 TAB x" gives the name "A" and the value "1": text from a second TAB on is
        // dropped.
        vars.push_back({std::string(line.substr(0, tab)), std::string(value.substr(0, value.find('\t')))});
    }
    return vars;
}

namespace {

// A field of 130 UTF-16 units as UTF-8, ending at its first NUL.
std::string utf16Field(const std::uint8_t* p) {
    std::string out;
    for (int i = 0; i < 130; ++i) {
        std::uint32_t c = p[2 * i] | (p[2 * i + 1] << 8);
        if (c == 0) break;
        // The index test keeps the read of the second unit inside the field.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < 130) {
            const std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        // A surrogate left without its partner has no valid UTF-8 form, so U+FFFD takes its place.
        // Joined pairs are above this range.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string dotsToUnderscores(std::string s) {
    for (char& c : s)
        if (c == '.') c = '_';
    return s;
}

}  // namespace

std::vector<ChosenObjectS> ReadDataBase(std::span<const std::uint8_t> block) {
    constexpr std::size_t kField = 130 * 2, kRecord = 6 * kField;
    std::vector<ChosenObjectS> steps;
    // A record is 6 * 260 = 1560 bytes after the 4-byte prefix, which is stepped over and not
    // compared with the block. A block of 3000 bytes gives one record, as the second would end at
    // 3124; an empty block gives none.
    for (std::size_t k = 0; k < kMaxScenarioSteps && 4 + (k + 1) * kRecord <= block.size(); ++k) {
        const std::uint8_t* r = block.data() + 4 + k * kRecord;
        ChosenObjectS s;
        s.scriptName = dotsToUnderscores(utf16Field(r));
        s.objectName = dotsToUnderscores(utf16Field(r + kField));
        s.function = utf16Field(r + 2 * kField);
        s.kind = utf16Field(r + 3 * kField);
        s.argTypes = utf16Field(r + 4 * kField);
        s.args = utf16Field(r + 5 * kField);
        if (!s.objectName.empty()) steps.push_back(std::move(s));
    }
    return steps;
}

}  // namespace orv::scripting
