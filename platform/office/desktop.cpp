/*
 * Keeps the process-wide desktop opener and clipboard, each in a shared pointer. One mutex guards
 * both, and a getter returns a copy made under the lock, so a caller's object outlives its
 * replacement by a later set call.
 */
#include "platform/office/desktop.h"

#include <mutex>

namespace orv::office {

namespace {
std::mutex seamLock;
std::shared_ptr<DesktopOpener> theOpener;
std::shared_ptr<ClipboardText> theClipboard;
}  // namespace

void setDesktopOpener(std::shared_ptr<DesktopOpener> opener) {
    std::lock_guard lock(seamLock);
    theOpener = std::move(opener);
}

std::shared_ptr<DesktopOpener> desktopOpener() {
    std::lock_guard lock(seamLock);
    return theOpener;
}

void setClipboardText(std::shared_ptr<ClipboardText> clipboard) {
    std::lock_guard lock(seamLock);
    theClipboard = std::move(clipboard);
}

std::shared_ptr<ClipboardText> clipboardText() {
    std::lock_guard lock(seamLock);
    return theClipboard;
}

}  // namespace orv::office
