// What the frame hands to the backdrop and to the OPC exchange: the question
// before a page is removed, the OPC write request and the exchange's messages.

#include "host/dialogs/shadowdialog.h"
#include "host/opc/opcmessages.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/shell/tests/shelltest.h"
#include "platform/win/window.h"

using namespace orv::shell;

namespace {

// An OPC input component with its name lists; records the value it is given.
class OpcInput : public COleControl {
public:
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result, unsigned*) override {
        if ((kind & orv::com::DISPATCH_PROPERTYPUT) && id == orv::opc::OpcFrameMessages::kValue) value = args[0];
        if ((kind & orv::com::DISPATCH_METHOD) && id == orv::opc::OpcFrameMessages::kValueAndQuality) value = args[0];
        if ((kind & orv::com::DISPATCH_PROPERTYGET) && result) *result = orv::com::Variant("x");
        return orv::com::S_OK;
    }
    orv::com::Variant value;
};

}  // namespace

TEST_F(ShellTest, ThePageIsRemovedOnlyWhenTheBackdropsQuestionIsAnsweredWithOk) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    auto& context = frame->pages()->context();
    const int page = orv::pages::AddPageFrame(context, "Страница 1");
    ASSERT_GE(page, 0);

    prompts.answer = orv::dialogs::IDCANCEL;  // the backdrop ends with OK: the page stays
    EXPECT_FALSE(orv::pages::PageFrame(model, page)->OnClose());
    EXPECT_NE(orv::pages::PageFrame(model, page), nullptr);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().text, orv::dialogs::CShadowDialog::kQuestion);
    EXPECT_EQ(prompts.shown.back().caption, "Внимание");

    prompts.answer = orv::dialogs::IDOK;  // the backdrop ends with Cancel: the page goes
    EXPECT_TRUE(orv::pages::PageFrame(model, page)->OnClose());
}

TEST_F(ShellTest, OpcWritesAndValueMessagesGoThroughTheProcessTable) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    orv::com::Ref<OpcInput> input(new OpcInput);
    ASSERT_TRUE(input->create(0, orv::win::Rect{0, 0, 10, 10}, 34000));

    auto& table = orv::opc::OpcHostTable::process();
    auto& host = table.AddHost("stand");
    const auto id = table.AddItem(table.AddServer(host, "Srv.1"), "T1", input->handle());
    frame->WriteOpcItem(orv::com::Variant(3.5), 192, "stand", "Srv.1", "T1");
    EXPECT_TRUE(table.Item(id)->writePending);

    table.SetItemValue(id, orv::com::Variant(7.25), 192, 0, frame->handle());
    orv::win::processPostedMessages();
    EXPECT_EQ(input->value, orv::com::Variant(7.25));
    table.Clear();
    input->destroy();
}
