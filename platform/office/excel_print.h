#pragma once
// PrintOut of the "Excel.Application" stand-in: a sheet's used cells as a
// table on the pages of a printer, or of a PDF file. Qt.

#include <climits>
#include <string>

#include "platform/office/excel_book.h"

namespace orv::office {

struct PrintRequest {
    int copies = 1;
    int from = 1;  // pages, from 1
    int to = INT_MAX;
    std::string pdf;  // a PDF file to print into; empty: the default printer
};

// Prints the sheet; false with the reason in why. An empty sheet, or pages
// beyond its last, print nothing.
bool printSheet(const ExcelBook& book, int sheet, const PrintRequest& request, std::string& why);

}  // namespace orv::office
