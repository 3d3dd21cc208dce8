/*
 * Answers folder lookups through the dispatch map, turning a key that folderOf refuses into an
 * exception.
 */
#include "platform/path/path_control.h"

#include <stdexcept>

#include "platform/path/suite_paths.h"

namespace orv::path {

ORV_BEGIN_DISPATCH_MAP(PathControl, COleControl)
ORV_DISP_METHOD(6, "GetPath", GetPath)
ORV_DISP_METHOD(9, "AboutText", AboutText)
ORV_END_DISPATCH_MAP()

std::string PathControl::GetPath(std::string* key) {
    lastError_.clear();
    // A null key is looked up as an empty one, which the table lacks.
    auto folder = folderOf(key ? *key : std::string(), &lastError_);
    // lastError_ may hold text on success too, so the result decides.
    if (!folder) throw std::invalid_argument(lastError_);
    return *folder;
}

std::string PathControl::AboutText() { return "Corvane suite folders"; }

}  // namespace orv::path
