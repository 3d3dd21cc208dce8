#pragma once
// One round of the settings store on arbitrary bytes, shared by the fuzz-style
// test and the libFuzzer target: the text is salvaged without a crash, what
// was kept writes out and reads back exactly, and a store whose file holds
// the bytes is repaired into a file that reads cleanly.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry/store.h"

namespace settingsfuzz {

inline void fail(const std::string& what) { throw std::logic_error(what); }

inline void checkText(std::string_view text, const std::filesystem::path& file) {
    using namespace orv::registry;
    Tree::ParseReport report;
    const Tree kept = Tree::parse(text, report);
    const std::string written = kept.serialize();
    if (Tree::parse(written).serialize() != written) fail("what was kept does not read back the same");
    if (report.damaged() != (report.firstBadLine != 0)) fail("the report names no first bad line");

    std::filesystem::remove(file.string() + ".corrupt");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    Store store(file);
    const std::optional<StoreDamage> damage = store.CheckFile();
    if (damage.has_value() != report.damaged()) fail("the store and the parse disagree on the damage");
    if (Store(file).CheckFile()) fail("the repaired file is still damaged");
    if (Store(file).snapshot().serialize() != written) fail("the repaired file lost what was kept");
}

}  // namespace settingsfuzz
