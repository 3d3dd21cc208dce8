// The "Excel.Application" stand-in's library, created by class id or ProgID.

#include "platform/office/excel_app.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::office::ExcelApplication, orv::office::excel::kClsid, orv::office::excel::kProgId,
                    "Excel workbook stand-in")
