/*
 * Gives the office tests scratch files on disk and a flat view of a workbook to compare against. A
 * test holds a TempFolder for as long as it needs the files, names paths in it with operator/, and
 * moves whole files through slurp and spit in binary, so line ends and code page bytes stay as
 * they are. readWithFreexl turns a workbook into a map of strings, which lets a test check cells
 * by key.
 */
#pragma once
// Helpers shared by the office tests: a temporary folder and the cells of a
// workbook as libfreexl (a reader of its own) sees them.

#include <freexl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace officetest {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(OFFICE_FIXTURES) / name;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-office-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the six X's in place, so it needs a writable
        // buffer, and each object gets a folder of its own.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every non-empty cell of every sheet as "sheet!row,col" -> "kind:value".
using FreexlCells = std::map<std::string, std::string>;

// Adds to cells without clearing it first. On false, why is set and cells may already hold the
// sheets read before the failure.
inline bool readWithFreexl(const std::filesystem::path& path, FreexlCells& cells, std::string& why) {
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        why = "freexl_open failed";
        // A failed open can still leave a handle that has to be released.
        if (handle) freexl_close(handle);
        return false;
    }
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    for (unsigned int s = 0; s < sheets; ++s) {
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK) {
            why = "freexl cannot select sheet " + std::to_string(s);
            freexl_close(handle);
            return false;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(handle, &rows, &cols);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                std::string text;
                switch (v.type) {
                // This continue belongs to the column loop, so an empty cell leaves no entry in
                // the map.
                case FREEXL_CELL_NULL: continue;
                case FREEXL_CELL_INT: text = "int:" + std::to_string(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: {
                    std::ostringstream o;
                    // The stream drops trailing zeros, giving "double:2.5" where std::to_string
                    // would give 2.500000. It also keeps six significant digits, so 1234567.0
                    // reads "double:1.23457e+06".
                    o << "double:" << v.value.double_value;
                    text = o.str();
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: text = std::string("text:") + v.value.text_value; break;
                default: text = "other:" + std::to_string(v.type); break;
                }
                // All three numbers count from zero: "0!2,1" is the first sheet, third row, second
                // column.
                cells[std::to_string(s) + "!" + std::to_string(r) + "," + std::to_string(c)] = text;
            }
    }
    freexl_close(handle);
    return true;
}

}  // namespace officetest
