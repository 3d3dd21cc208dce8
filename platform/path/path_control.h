#pragma once
// The path control: answers the folder of a suite key (suite_paths.h). It
// lives in its own library (libOrvPath.so) under the ProgID and CLSID below.
//
//   6  GetPath(BSTR* key) -> BSTR  the key's folder, ending with '/'; an
//                                  unknown key is refused (DISP_E_EXCEPTION)
//   9  AboutText() -> BSTR         a line about the control

#include <string>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"

namespace orv::path {

inline constexpr const char* kPathProgId = "ORVPATH.OrvPathCtrl.1";
inline constexpr const char* kPathClsidText = "{81A7C169-2312-4D88-A87A-82C2FBA700E8}";
inline constexpr com::Guid kPathClsid{0x81A7C169, 0x2312, 0x4D88, {0xA8, 0x7A, 0x82, 0xC2, 0xFB, 0xA7, 0x00, 0xE8}};

class PathControl : public COleControl {
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::string GetPath(std::string* key);
    std::string AboutText();
    // Why the last GetPath was refused or its folder could not be made.
    const std::string& lastError() const { return lastError_; }

private:
    std::string lastError_;
};

}  // namespace orv::path
