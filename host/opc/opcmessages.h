#pragma once
// The main frame's side of the OPC exchange: the write request by which an
// OPC input component's new value is handed to the exchange, and the two
// messages by which the exchange reaches the user-interface thread
// (WM_ORV_OPC_VALUE: an item's value changed; WM_ORV_OPC_STARTED: every host
// thread has started). All three run on the user-interface thread.

#include <cstdint>
#include <optional>
#include <string>

#include "host/model/common.h"
#include "host/opc/opctable.h"
#include "platform/com/variant.h"
#include "platform/win/types.h"

namespace orv::opc {

class OpcFrameMessages {
public:
    // Members of the OPC input component.
    static constexpr orv::com::DispId kTagList = 9;
    static constexpr orv::com::DispId kServerList = 10;
    static constexpr orv::com::DispId kHostList = 12;
    static constexpr orv::com::DispId kValue = 13;
    static constexpr orv::com::DispId kQuality = 14;
    // Value and quality at once (not published to scripts' type library): one update, put out once.
    static constexpr orv::com::DispId kValueAndQuality = 15;

    explicit OpcFrameMessages(CCommon& model, OpcHostTable& table = OpcHostTable::process());

    OpcHostTable& table() { return table_; }

    // The write request of the InputDataChanged event, one (host, server, tag) triple.
    void WriteOpcItem(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
                      const std::string& server, const std::string& tag);
    // WM_ORV_OPC_VALUE: the item's value and quality to its component.
    orv::win::LRESULT OnOpcValue(orv::win::WPARAM item);
    // WM_ORV_OPC_STARTED: every OPC input component reads its current values.
    orv::win::LRESULT OnOpcStarted();

    // The two messages for the frame's window; nothing for any other message.
    std::optional<orv::win::LRESULT> OnMessage(orv::win::UINT message, orv::win::WPARAM wParam,
                                               orv::win::LPARAM lParam);

private:
    CCommon& model_;
    OpcHostTable& table_;
};

}  // namespace orv::opc
