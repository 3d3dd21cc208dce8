#pragma once
// Stand-ins for the palette tests: a temporary "scada" folder with its
// library description, classes registered against files in it (with or
// without an icon in them), page views over the framework's test
// container, a main frame that records what it is told, and the test
// component libraries registered for placing.

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "framework/testing/testcontainer.h"
#include "host/loading/libraryinfo.h"
#include "host/model/common.h"
#include "host/model/tests/testview.h"
#include "host/palette/classview.h"
#include "host/palette/projectview.h"
#include "platform/win/window.h"

namespace palettetest {

inline constexpr const char* kRelayProgId = "CVPAL.Relay.1";
inline constexpr const char* kGaugeProgId = "CVPAL.Gauge.1";

// Registers the test libraries once per process; false when one is missing.
bool registerTestComponents(std::string* error = nullptr);

// A red square as an SVG picture.
inline constexpr const char* kRedIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>";
// A library file as the build makes it, carrying icon in its icon section (none when empty).
std::string LibraryFileWithIcon(const std::string& icon);

class Folder {
public:
    Folder();
    std::string path() const;  // ends with a separator
    std::string write(const std::string& name, const std::string& text) const;
    // Registers a class whose library is a file of the folder, carrying the
    // red icon when withIcon.
    orv::com::Guid registerClass(const std::string& progId, bool withIcon) const;

private:
    QTemporaryDir dir_;
};

using TestView = hosttest::ContainerView;

class TestHost : public LibraryHost {
public:
    std::vector<std::string> log;
    std::vector<std::string> messages;
    void LogMessage(int level, std::uint32_t, const std::string& text) override {
        log.push_back(std::to_string(level) + " " + text);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A window that keeps the messages it gets.
class Recorder : public orv::win::Window {
public:
    Recorder() {
        create(0, {}, 0);
        got.clear();
    }
    ~Recorder() override { destroy(); }
    struct Message {
        orv::win::UINT message;
        orv::win::WPARAM wParam;
        orv::win::LPARAM lParam;
    };
    std::vector<Message> got;
    orv::win::LRESULT defaultHandler(orv::win::UINT m, orv::win::WPARAM w, orv::win::LPARAM l) override {
        got.push_back({m, w, l});
        return 0;
    }
};

// The tree as text: one line per item, indented two spaces a level; "+"
// after an expanded item that has children.
std::string Shape(const orv::palette::CViewTree& tree);

// The item with that text (depth first); null when none.
QTreeWidgetItem* FindItem(const orv::palette::CViewTree& tree, const QString& text);

}  // namespace palettetest
