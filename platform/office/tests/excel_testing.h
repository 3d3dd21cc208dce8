#pragma once
// Workbooks for the tests of the Excel stand-in and of the components that
// drive it: ".xlsx" files written and read by a reader of its own
// (python3-openpyxl), and damaged files of every kind a reader meets.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include "platform/office/tests/office_test.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace exceltest {

// A part larger than the reader inflates.
inline constexpr std::size_t kBombBytes = (128u << 20) + 4096;

// Runs the program (no shell) and gives what it printed; true when it ended with 0.
inline bool run(const std::vector<std::string>& argv, std::string& out) {
    out.clear();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The system's interpreter, whose modules the Debian packages install (python3-openpyxl).
inline std::string pythonProgram() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline bool python(const std::string& script, const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{pythonProgram(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, out);
}

// Every cell holding a value, as openpyxl reads it: "Sheet!A1" -> "type:value"
// (the value as JSON), with " bold" behind a cell whose font is bold.
using Cells = std::map<std::string, std::string>;

inline bool openpyxlCells(const std::filesystem::path& file, Cells& cells, std::string& why) {
    static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            bold = " bold" if c.font is not None and c.font.b else ""
            print(ws.title + "!" + c.coordinate + "\t" + type(c.value).__name__ + ":" +
                  json.dumps(c.value, ensure_ascii=False) + bold)
)";
    std::string out;
    if (!python(script, {file.string()}, out)) {
        why = "openpyxl could not read " + file.string() + ": " + out;
        return false;
    }
    cells.clear();
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) cells[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return true;
}

// A workbook of another writer's: two sheets, a bold heading, a number, a
// truth value, a formula, shared strings.
inline bool writeWithOpenpyxl(const std::filesystem::path& file, std::string& why) {
    static const char* script = R"(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Данные"
ws["A1"] = "Имя"
ws["A1"].font = Font(bold=True)
ws["B1"] = 12.5
ws["C1"] = True
ws["A2"] = "=B1*2"
ws["B3"] = "&T/&"
ws["D5"] = "ниже"
second = wb.create_sheet("Второй")
second["A1"] = "второй"
wb.save(sys.argv[1])
)";
    std::string out;
    if (!python(script, {file.string()}, out)) {
        why = "openpyxl could not write " + file.string() + ": " + out;
        return false;
    }
    return true;
}

// The name and CRC of every entry of a zip, as python's zipfile sees them.
inline std::map<std::string, std::string> zipEntries(const std::filesystem::path& file) {
    std::string out;
    python("import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename + '\\t' + str(i.CRC))",
           {file.string()}, out);
    std::map<std::string, std::string> entries;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

// A zip of these entries (name, content), deflated quickly.
inline bool writeZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t i = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(z) == 0;
}

// The parts of a minimal package, so that a damaged one differs from a good one in one part only.
inline std::vector<std::pair<std::string, std::string>> minimalPackage(const std::string& sheetXml) {
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
}

inline std::string sheetXml(const std::string& rows) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

// Damaged workbooks, each with what the reader is to say of it.
struct Damaged {
    std::string name;
    std::string why;  // a piece of the reason the reader gives
};

// Writes the damaged workbooks into the folder and lists them.
inline std::vector<Damaged> writeDamaged(const std::filesystem::path& folder) {
    std::vector<Damaged> list;
    std::string random(4096, '\0');
    unsigned seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    officetest::spit(folder / "random.xlsx", random);
    list.push_back({"random.xlsx", "это не книга Excel"});

    const auto good = minimalPackage(sheetXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"));
    writeZip(folder / "good.xlsx", good);
    const std::string whole = officetest::slurp(folder / "good.xlsx");
    officetest::spit(folder / "truncated.xlsx", whole.substr(0, whole.size() * 2 / 3));
    list.push_back({"truncated.xlsx", "повреждена"});

    auto bomb = good;
    bomb.back().second = sheetXml("") + std::string(kBombBytes, ' ');
    writeZip(folder / "bomb.xlsx", bomb);
    list.push_back({"bomb.xlsx", "больше"});

    auto climbing = good;
    climbing.push_back({"../outside.xml", "x"});
    writeZip(folder / "climbing.xlsx", climbing);
    list.push_back({"climbing.xlsx", "вне книги"});

    auto absolute = good;
    absolute.push_back({"/tmp/absolute.xml", "x"});
    writeZip(folder / "absolute.xlsx", absolute);
    list.push_back({"absolute.xlsx", "вне книги"});

    auto badCell = good;
    badCell.back().second = sheetXml(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)");
    writeZip(folder / "nostring.xlsx", badCell);
    list.push_back({"nostring.xlsx", "нет общей строки"});

    // A gigabyte, sparse: refused by its size before a byte is read.
    {
        const int fd = ::open((folder / "huge.xlsx").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const int r = ::ftruncate(fd, 1ll << 30);
            ::close(fd);
        }
    }
    list.push_back({"huge.xlsx", "больше"});
    return list;
}

}  // namespace exceltest
