#pragma once
// COrvBasicOleEarlier: the earlier build of the component base that the array
// processor and the channel converter carry. Beside the link-control members
// it lacks the watch mode, values held on pins and their pulls, the load-order
// pass, the configuration text, the memory stubs and the 64-bit and
// double-precision inputs: their dispatch ids (247, 248, 250-255) are not
// members and WM_ORV_WATCH is not mapped. Its value inputs 227, 235 and 244
// are named RefrashData, RefrashDataArray1 and RefrashData2. The channel
// comparison ends in posted messages, and channels carry a class code.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/linkcontrol/linkcontrolbase.h"

// The link record of this build, index for index with the base's links.
struct SecondInfoS {
    orv::win::HWND peerWindow = 0;
    orv::com::Dispatch* peerDispatch = nullptr;  // lent by the host, no reference
    int ownPinId = 0;
    int peerPinId = 0;
    std::string peerName;  // the name the peer was registered under, or empty
};

class COrvBasicOleEarlier : public COrvLinkControlBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The class code stored with a channel whose kind is none of the known ones.
    static constexpr int kUnknownChannelClass = -1;

    int OnCreateBase(const orv::win::CreateParams* create, const std::string& displayName) override;
    void ExchangeBaseProperties(CPropExchange* px, std::int32_t version) override;
    void SetStandardSize(int width, int height, int pageWidth, int pageHeight, bool remember) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    std::int32_t fillChannels(std::int32_t channelId, const std::string& name, const std::string& text, float value1,
                              float value2, std::int32_t kind) override;

    // The value inputs of this build: they answer 0 and do nothing else.
    virtual std::int32_t RefrashData(std::int32_t, std::int32_t, const std::string&, std::int32_t, std::int32_t) {
        return 0;
    }
    virtual std::int32_t RefrashDataArray1(std::int32_t, const orv::com::Variant&, const orv::com::Variant&) {
        return 0;
    }
    virtual std::int32_t RefrashData2(std::int32_t, std::int32_t, const std::string&, orv::com::IntPtr, std::int32_t,
                                      std::int32_t) {
        return 0;
    }

    // Run visibility as a plain integer; the put stores it and marks the control modified.
    virtual std::int32_t GetIsVisibleAtRunTimeValue() { return IsVisibleAtRunTime; }
    virtual void SetIsVisibleAtRunTimeValue(std::int32_t v);

    // The names peers are known by to scripts: lower case, Cyrillic spelled in
    // Latin letters, spaces as "_" (the first too), a leading digit after "m";
    // every other character is dropped.
    std::string TransliterateName(const std::string& name) const;

    // Values are not held on pins in this build.
    template <class... A>
    void SetPinValue(A&&...) = delete;

    std::vector<SecondInfoS> m_linkRecords;

protected:
    LRESULT OnChannelTimer(WPARAM id, LPARAM lParam);
    void AppendLinkRecord(const linkInfoS& link, const std::string& peerName) override;
    void EraseLinkRecord(std::size_t index) override;
    std::string LinkName(const std::string& caption) const override { return TransliterateName(caption); }
    bool RepaintOnPeerClosed() const override { return true; }
};

// The two float buffers of 500000 values that the array processor asks its
// host for when it is created: the first holds its output, the second the
// index axis 0, 1, 2 ... 499999. A buffer the host gives none of stays null.
struct CHostFloatBuffers {
    std::int32_t outputNumber = 0;
    float* output = nullptr;
    std::int32_t axisNumber = 0;
    float* axis = nullptr;

    // Fires AllocSharedFloatBuffer twice with (own window, 1, 500000, number, address).
    void RequestHostBuffers(COrvBasicOle& component);
    // Writes 0.0, 1.0 ... 499999.0 into the axis buffer, when there is one.
    void FillIndexRamp();
};
