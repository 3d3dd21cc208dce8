#include "host/opc/opcmessages.h"

#include "platform/win/window.h"

namespace orv::opc {

using orv::com::Variant;

namespace {

// The component of a live window of the window layer, else null.
COleControl* LiveComponent(orv::win::HWND window) {
    if (!window || !orv::win::IsWindow(window)) return nullptr;
    return dynamic_cast<COleControl*>(orv::win::FromHandle(window));
}

std::string Text(COleControl* control, orv::com::DispId id) {
    Variant v;
    if (control->getProperty(id, v) < 0) return {};
    return v.to<std::string>().value_or(std::string());
}

}  // namespace

OpcFrameMessages::OpcFrameMessages(CCommon& model, OpcHostTable& table) : model_(model), table_(table) {}

void OpcFrameMessages::WriteOpcItem(const Variant& value, std::uint8_t quality, const std::string& host,
                                    const std::string& server, const std::string& tag) {
    // Names that match no record make the request a no-op.
    table_.Write(value, quality, host, server, tag);
}

orv::win::LRESULT OpcFrameMessages::OnOpcValue(orv::win::WPARAM itemId) {
    if (!itemId) return 0;
    const auto item = table_.Item(ItemId(itemId));
    if (!item) return 0;  // the exchange stopped meanwhile
    COleControl* control = LiveComponent(item->window);
    if (!control) return 0;  // the component has closed
    (void)Text(control, kHostList);
    const std::string servers = Text(control, kServerList);
    const std::string tags = Text(control, kTagList);
    if (tags.empty() || servers.empty()) return 0;
    const Variant quality(std::uint8_t(item->quality & 0xFF));
    // Both at once, so the component puts the update out once and with its own
    // quality; a component without that member is given them one after the other.
    Variant unused;
    if (control->callMethod(kValueAndQuality, &unused, item->value, quality) != orv::com::DISP_E_MEMBERNOTFOUND)
        return 0;
    control->putProperty(kValue, item->value);
    control->putProperty(kQuality, quality);
    return 0;
}

orv::win::LRESULT OpcFrameMessages::OnOpcStarted() {
    // A copy: a component may leave the list while it reads.
    const std::vector<orv::win::HWND> inputs = model_.opcInputs;
    for (orv::win::HWND window : inputs)
        if (COleControl* control = LiveComponent(window)) model_.NotifyOpcInput(control);
    return 0;
}

std::optional<orv::win::LRESULT> OpcFrameMessages::OnMessage(orv::win::UINT message, orv::win::WPARAM wParam,
                                                             orv::win::LPARAM) {
    if (message == WM_ORV_OPC_VALUE) return OnOpcValue(wParam);
    if (message == WM_ORV_OPC_STARTED) return OnOpcStarted();
    return std::nullopt;
}

}  // namespace orv::opc
