// The report's pass over a big workbook: 65,535 rows loaded, every text cell
// rewritten as wide text and the workbook saved. Goal: under 5 s.

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/office/workbook.h"

// Makes the input workbook, then times loading, rewriting and saving it as one figure. The exit
// code tells only whether the files could be written and read; missing the goal shows in the
// printed line alone.
int main() {
    using Clock = std::chrono::steady_clock;
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-office-bench-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    const std::filesystem::path input = folder / "big.xls", output = folder / "report.xls";

    constexpr int kRows = 65535;
    orv::office::Workbook made;
    made.create({"Данные"});
    for (int r = 0; r < kRows; ++r) {
        // Each row gets two text cells with a placeholder each and two numbers, which makes
        // 131,070 text cells to rewrite.
        made.setWideText(0, r, 0, "Строка " + std::to_string(r) + " &T/&");
        made.setNumber(0, r, 1, r * 0.5);
        made.setWideText(0, r, 2, "&Name/&");
        made.setNumber(0, r, 3, r);
    }
    if (!made.save(input)) {
        std::fprintf(stderr, "cannot write the workbook: %s\n", made.error().c_str());
        return 1;
    }

    // Both clocks start after the input is saved, so making it does not count.
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    orv::office::Workbook book;
    if (!book.load(input)) {
        std::fprintf(stderr, "cannot load: %s\n", book.error().c_str());
        return 1;
    }
    std::size_t cells = 0;
    for (int s = 0; s < book.sheetCount(); ++s)
        for (int r = 0; r < book.rowCount(s); ++r)
            for (int c = 0; c < book.columnCount(s); ++c) {
                const auto kind = book.kind(s, r, c);
                if (kind != orv::office::CellKind::Text && kind != orv::office::CellKind::WideText) continue;
                std::string text = book.text(s, r, c);
                // The search goes on right behind the one-byte "5", so "Строка 7 &T/&" becomes
                // "Строка 7 5".
                for (auto at = text.find("&T/&"); at != std::string::npos; at = text.find("&T/&", at + 1))
                    text.replace(at, 4, "5");
                // The new word takes 12 bytes in UTF-8 and holds no ampersand, so going on 6 bytes
                // into it finds nothing twice and skips no later placeholder.
                for (auto at = text.find("&Name/&"); at != std::string::npos; at = text.find("&Name/&", at + 6))
                    text.replace(at, 7, "Иванов");
                // Written back even when no placeholder was found, so every text cell costs a
                // write.
                book.setWideText(s, r, c, text);
                ++cells;
            }
    if (!book.save(output)) {
        std::fprintf(stderr, "cannot save: %s\n", book.error().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // On a busy machine the processor time is the figure to compare.
    std::printf("workbook of %d rows, %zu text cells rewritten: %.3f s (goal < 5 s, %.0f %% of it); "
                "processor time %.3f s (%.0f %% of the goal)\n",
                kRows, cells, seconds, seconds / 5.0 * 100.0, cpu, cpu / 5.0 * 100.0);
    std::filesystem::remove_all(folder);
    return 0;
}
