#pragma once
// What the office stand-ins need of the desktop: opening a file in the
// program the user chose for it (the desktop's "open"), and the text on the
// clipboard. The program installs its own at start (host/app); tests install
// the recording ones below. Each is process-wide, set on the user-interface
// thread and used there.

#include <memory>
#include <string>
#include <vector>

namespace orv::office {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Opens the file as the desktop's "open" does; false when it cannot.
    virtual bool open(const std::string& path) = 0;
};

class ClipboardText {
public:
    virtual ~ClipboardText() = default;
    // The clipboard's plain text in UTF-8 ("" when it holds none).
    virtual std::string text() = 0;
};

// Null until the program (or a test) sets one; members that need one fail without it.
void setDesktopOpener(std::shared_ptr<DesktopOpener> opener);
std::shared_ptr<DesktopOpener> desktopOpener();
void setClipboardText(std::shared_ptr<ClipboardText> clipboard);
std::shared_ptr<ClipboardText> clipboardText();

// For tests: remembers every path it was asked to open.
class RecordingDesktopOpener final : public DesktopOpener {
public:
    bool open(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};

// For tests: a clipboard holding a fixed text.
class FixedClipboardText final : public ClipboardText {
public:
    explicit FixedClipboardText(std::string text) : text_(std::move(text)) {}
    std::string text() override { return text_; }

private:
    std::string text_;
};

}  // namespace orv::office
