#pragma once
// What one component library keeps module-wide, shared by all its instances.
// Each component library has its own (the module glue defines it inside the
// library), so two libraries never share an instance registry.

#include <cstdint>
#include <vector>

#include "framework/records.h"

struct ModuleState {
    // One entry per instance created in a design view, in creation order. An
    // entry's window becomes 0 when its instance closes; entries are never
    // removed, so the size counts every design-view instance ever created.
    std::vector<classInformationS> instances;
    // Appends {window, number} and returns the new entry's index.
    int RegisterInstance(orv::win::HWND window, int number) {
        instances.push_back({window, number});
        return static_cast<int>(instances.size()) - 1;
    }
    // Kept for the drawing layer of operator-view instances; never shut down.
    std::uintptr_t drawingToken = 0;
};

// The state of controls that no library's factory made (tests, host-side controls).
ModuleState& frameworkModuleState();
