#pragma once
// COrvBasicOleExtended: the extended build of the component base that the
// initializer carries. Beside the link-control members it keeps, for every
// link, 100 property slots that the initializer fills with its peer's
// properties; it announces itself with a note at creation, persists the
// symmetry and label-visibility properties, and has no memory stubs
// (dispatch ids 254 and 255 are not members).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/linkcontrol/linkcontrolbase.h"

// One property slot of a peer. The base only makes, copies and drops slots;
// the initializer writes and reads them.
struct propSlotInfoS {
    int kind = 12;
    std::string propertyName;
    std::string text;
    std::string typeName;
    std::int16_t shortValue = 0;
    int dispatchId = 0;
    int reserved = 0;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string textValue;
    bool boolValue = false;
    int peerWindow = 0;  // non-zero: the slot is in use
};

// The link record of this build, index for index with the base's links.
struct linkPropInfoS {
    orv::win::HWND peerWindow = 0;
    orv::com::Dispatch* peerDispatch = nullptr;  // lent by the host, no reference
    int ownPinId = 0;
    int peerPinId = 0;
    std::string peerName;    // the name the peer was registered under, or empty
    std::string secondText;  // always empty in the base
    std::array<propSlotInfoS, 100> propSlots;
};

class COrvBasicOleExtended : public COrvLinkControlBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    using COrvLinkControlBase::COrvLinkControlBase;

    static constexpr const char* kDebugNoteSuffix = " представлен в режиме DEBUG";

    int OnCreateBase(const orv::win::CreateParams* create, const std::string& displayName) override;
    void ExchangeBaseProperties(CPropExchange* px, std::int32_t version) override;
    void applyChannels() override;

    std::vector<linkPropInfoS> m_linkProps;

protected:
    void AppendLinkRecord(const linkInfoS& link, const std::string& peerName) override;
    void EraseLinkRecord(std::size_t index) override;
};
