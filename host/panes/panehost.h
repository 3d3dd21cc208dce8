#pragma once
// The properties pane's view of the rest of the host when only the project
// model is there to ask: the active page is the model's current frame, its
// kind comes from a function the page frames give, the display names come
// from the palette, the data server is the model's Server control and the
// serial ports are the kernel's.

#include <functional>

#include "host/panes/propertieswnd.h"

namespace orv::panes {

// WM_ORV_PAGE_NAME_CHANGED, posted to a page's design view after a page edit.
inline constexpr orv::win::UINT WM_ORV_PAGE_NAME_CHANGED = 1273;

class ModelPaneHost : public PropertyPaneHost {
public:
    explicit ModelPaneHost(CCommon& model) : model_(model) {}

    // Whether the frame (a page record's childFrame) shows its operator view;
    // design when unset.
    std::function<bool(void* frame)> operatorKind;
    // What a page edit does to the page's views beyond the notice; none when unset.
    std::function<void(int page, bool operatorKind)> applyPage;
    std::function<void()> redraw;

    ActiveFrame activeFrame() override;
    std::string libraryDisplayName(const std::string& progId) override;
    std::vector<std::string> openPageNames() override;
    void pageEdited(int page, bool operatorKind) override;
    void redrawActiveFrame() override;
    ChannelSource& channels() override { return model_.server; }
    std::string deviceName(int channel) override;
    std::vector<std::string> serialPorts() override;

private:
    CCommon& model_;
};

}  // namespace orv::panes
