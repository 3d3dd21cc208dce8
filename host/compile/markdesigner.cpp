// Gives the Corvane program file the designer's payload (run after each link).
//
//   corvane_mark_designer <program file>

#include <cstdio>
#include <string>

#include "host/compile/payload.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program file>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!orv::compile::SetPayload(argv[1], orv::compile::kDesignerMarker, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
