// The "Word.Application" stand-in's library, created by class id or ProgID.

#include "platform/office/word_app.h"
#include "platform/unit/control_plugin.h"

ORV_CONTROL_LIBRARY(orv::office::WordApplication, orv::office::kWordClsid, orv::office::kWordProgId,
                    "Word document stand-in")
