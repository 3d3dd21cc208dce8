// Excel document: a pulse on pin 1 starts Excel ("Excel.Application") and
// opens the workbook that "ExcelDocName" names, or makes a new one when no
// such file exists; pin 5 hands the workbook to the worksheet components
// linked to it, again whenever a sheet changes in Excel, and hands them none
// once the workbook is gone (disconnected, closed in Excel, a failed call).
// Pin 3 shows or hides Excel, a pulse on pin 4 saves the workbook under its
// name: ".xls" as a BIFF8 workbook, ".xlsx" as an Open XML one, any other name
// with ".xlsx" behind it (the same name the connect looks for). The two
// passwords go to Excel's open and save only; the project keeps them
// protected. What fails is said in the event log.
#include <filesystem>

#include "components/io/common/excelchain.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/namedrows.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/com/class_registry.h"
#include "platform/office/excel_automation.h"

using namespace orv::proto;
namespace ex = orv::office::excel;
using orv::com::Variant;

struct CORVExcelDocumentCtrl;

namespace {

constexpr orv::kit::In<std::int32_t> kConnect{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "Подключиться\\Отключиться от документа", .y = 0.2f}};
constexpr orv::kit::In<std::string> kName{
    {.id = 2, .name = "Название", .comment = "Название документа, к которому подключаемся", .y = 0.4f}};
constexpr orv::kit::In<std::int32_t> kShow{
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Спрятать\\Показать документ", .y = 0.6f}};
constexpr orv::kit::In<std::int32_t> kSave{{.id = 4, .name = "Сохранить", .comment = "Сохранить документ", .y = 0.8f}};
constexpr orv::kit::Out<orv::kit::Any> kBook{{.id = 5,
                                              .name = "Книга",
                                              .comment = "Указатель на документ Excel",
                                              .y = 0.5f,
                                              .type = OUT_EXCEL_INTERFACE,
                                              .value = VALUE_OBJECT,
                                              .multiLink = true,
                                              .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kConnect, &kName, &kShow, &kSave, &kBook};
constexpr orv::kit::Shape kShape{.displayName = "Документ Excel",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 85,
                                 .version = 0x10000,
                                 .layout = kPins};

// SaveAs: Excel's xlShared and xlLocalSessionChanges.
constexpr std::int32_t kAccessShared = 2;
constexpr std::int32_t kLocalSessionChanges = 2;

// Receives Excel's application events for its document, while the document lives.
class AppEventListener final : public orv::com::Dispatch {
public:
    explicit AppEventListener(CORVExcelDocumentCtrl* owner) : owner_(owner) {}
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                             unsigned* argError) override;
    void* queryInterface(const orv::com::Iid& iid) noexcept override {
        if (iid == ex::IID_AppEvents) {
            addRef();
            return static_cast<orv::com::Dispatch*>(this);
        }
        return orv::com::Dispatch::queryInterface(iid);
    }
    void forget() { owner_ = nullptr; }

    orv::com::Ref<orv::com::Dispatch> point;  // the connection point it is advised to
    std::uint32_t cookie = 0;

private:
    CORVExcelDocumentCtrl* owner_;
};

}  // namespace

struct CORVExcelDocumentCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    CORVExcelDocumentCtrl() : COrvBasicOle(kShape), sink_(orv::com::makeRef<AppEventListener>(this)) {}
    ~CORVExcelDocumentCtrl() override {
        sink_->forget();
        Unhook();
        if (const orv::com::Ref<orv::com::Dispatch> app = app_; connected_ && app) {
            try {
                ex::put(app.get(), ex::kDisplayAlerts, {Variant(false)});
                ex::call(app.get(), ex::kQuit);
            } catch (const ex::Failure&) {
            }
        }
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins ----
    void OnConnect(std::int32_t v, const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT || !m_run) return;
        if (v == 1) {
            ConnectToExcel();
            return;
        }
        if (connected_) {
            Unhook();
            CloseExcel();
        }
        SendBook();
    }
    void OnName(const std::string& name) {
        docName_ = name;
        SetModifiedFlag();
    }
    void OnShow(std::int32_t v, const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT || !m_run) return;
        visible_ = v != 0;
        if (app_) ShowExcel();
    }
    void OnSave(std::int32_t v, const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT || !m_run || v != 1) return;
        Save();
    }

    // ---- properties ----
    std::int32_t GetVisible() { return visible_; }
    void SetVisible(std::int32_t v) {
        visible_ = v != 0;
        if (connected_ && app_) ShowExcel();
        SetModifiedFlag();
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (IsPin(ownPinId, kBook)) SendBook();  // a worksheet linked now learns the workbook at once
        return r;
    }

    // Excel tells of a sheet that changed (2) or of a workbook about to close (1).
    void OnExcelEvent(int kind) {
        if (kind == 2) {
            SendBook();
            return;
        }
        SendDispatchToLinks(PinId(kBook), orv::io::excelchain::kWorkbookText, nullptr, VALUE_OBJECT);
        connected_ = false;
        app_.reset();
        workbook_.reset();
    }

    std::string docName_;
    std::int32_t visible_ = 0;
    std::string passwordRead_;
    std::string passwordWrite_;

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (connected_) CloseExcel();
        SendDispatchToLinks(PinId(kBook), orv::io::excelchain::kWorkbookText, nullptr, VALUE_OBJECT);
        COrvBasicOle::OnClose(saveOption);
    }

private:
    // The workbook's file: the name made absolute, ".xlsx" behind a name
    // that is neither ".xls" nor ".xlsx"; its format by that ending.
    std::string WorkbookFile(std::int32_t* format = nullptr) const {
        std::string path = MakeAbsolutePath(docName_);
        if (path.empty()) return path;
        std::string ext = std::filesystem::path(path).extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".xls" && ext != ".xlsx") path += ".xlsx";
        if (format) *format = ext == ".xls" ? ex::kFormatXls : ex::kFormatXlsx;
        return path;
    }

    void SendBook() {
        SendDispatchToLinks(PinId(kBook), orv::io::excelchain::kWorkbookText, connected_ ? workbook_.get() : nullptr,
                            VALUE_OBJECT);
    }

    // An Excel call failed: the workbook is gone for the peers.
    void Fail(const std::string& what) {
        connected_ = false;
        orv::io::ReportFileTrouble(Caption, what);
        SendBook();
    }

    void ConnectToExcel() {
        if (connected_) CloseExcel();  // the earlier Excel quits
        connected_ = true;
        orv::com::Ref<orv::com::Dispatch> made;
        std::string why;
        if (orv::com::failed(orv::com::createInstance(ex::kProgId, made, &why)) || !made) {
            Fail("Excel не запущен: " + why);
            return;
        }
        app_ = ex::queryObject(made.get(), ex::IID_Application);
        if (!app_) {
            Fail("Excel не запущен: нет его объекта приложения");
            return;
        }
        try {
            ex::put(app_.get(), ex::kVisible, {Variant(visible_ != 0)});
            Unhook();
            sink_->point = ex::findConnectionPoint(app_.get(), ex::IID_AppEvents);
            if (!sink_->point || orv::com::failed(ex::advise(sink_->point.get(), sink_.get(), sink_->cookie))) {
                sink_->point.reset();
                throw ex::Failure{"Excel не сообщает о своих событиях"};
            }
        } catch (const ex::Failure& f) {
            Fail("Excel не запущен: " + f.why);
            return;
        }
        const std::string path = WorkbookFile();
        try {
            const auto books = ex::objectOf(ex::get(app_.get(), ex::kWorkbooks));
            std::error_code ec;
            Variant book;
            if (!path.empty() && std::filesystem::exists(path, ec)) {
                ex::put(app_.get(), ex::kDisplayAlerts, {Variant(false)});
                book = ex::call(books.get(), ex::kOpen,
                                {Variant(path), Variant(), Variant(), Variant(), Variant(passwordRead_),
                                 Variant(passwordWrite_)});
            } else {
                book = ex::call(books.get(), ex::kAdd);
            }
            workbook_ = ex::queryObject(ex::objectOf(book).get(), ex::IID_Workbook);
        } catch (const ex::Failure& f) {
            Fail("книга " + path + " не открыта: " + f.why);
            return;
        }
        SendBook();
    }

    void ShowExcel() {
        try {
            ex::put(app_.get(), ex::kVisible, {Variant(visible_ != 0)});
        } catch (const ex::Failure& f) {
            Fail("Excel не показан: " + f.why);
        }
    }

    void Save() {
        std::int32_t format = ex::kFormatXlsx;
        const std::string path = WorkbookFile(&format);
        if (path.empty() || !connected_ || !app_) return;
        if (!orv::io::MayWrite(Caption, path)) return;
        try {
            ex::put(app_.get(), ex::kDisplayAlerts, {Variant(false)});
            const auto book = ex::objectOf(ex::get(app_.get(), ex::kActiveWorkbook));
            ex::call(book.get(), ex::kSaveAs,
                     {Variant(path), Variant(format), Variant(passwordRead_), Variant(passwordWrite_), Variant(false),
                      Variant(false), Variant(kAccessShared), Variant(kLocalSessionChanges), Variant(false)});
        } catch (const ex::Failure& f) {
            Fail("книга " + path + " не сохранена: " + f.why);
        }
    }

    void CloseExcel() {
        // Excel tells of the workbooks it closes while it quits, which lets go of app_.
        const orv::com::Ref<orv::com::Dispatch> app = app_;
        if (!app) {
            connected_ = false;
            return;
        }
        try {
            ex::put(app.get(), ex::kDisplayAlerts, {Variant(false)});
            ex::call(app.get(), ex::kQuit);
        } catch (const ex::Failure& f) {
            orv::io::ReportFileTrouble(Caption, "Excel не закрыт: " + f.why);
            SendDispatchToLinks(PinId(kBook), orv::io::excelchain::kWorkbookText, nullptr, VALUE_OBJECT);
        }
        connected_ = false;
    }

    // The events of the Excel started last are no longer wanted.
    void Unhook() {
        if (!sink_->point) return;
        (void)ex::unadvise(sink_->point.get(), sink_->cookie);
        sink_->point.reset();
    }

    orv::com::Ref<orv::com::Dispatch> app_;
    orv::com::Ref<orv::com::Dispatch> workbook_;
    bool connected_ = false;
    orv::com::Ref<AppEventListener> sink_;
};

orv::com::HRESULT AppEventListener::invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*,
                                           unsigned*) {
    switch (id) {
    case ex::kSheetCalculate:
    case ex::kSheetChange:
        if (owner_) owner_->OnExcelEvent(2);
        break;
    case ex::kWorkbookBeforeClose:
        if (args.size() != 2) return orv::com::E_INVALIDARG;
        if (owner_) owner_->OnExcelEvent(1);
        break;
    default: break;
    }
    return orv::com::S_OK;
}

ORV_BEGIN_MEMBERS(CORVExcelDocumentCtrl, COrvBasicOle)
ORV_ON(kConnect, OnConnect)
ORV_ON(kName, OnName)
ORV_ON(kShow, OnShow)
ORV_ON(kSave, OnSave)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_NAMED_PROP(1, "ExcelDocName", "ExcelDocFileName", docName_, "ExcelDocFileName", nullptr)
ORV_PROP_EX(2, "ExcelDocVisible", GetVisible, SetVisible, visible_, "ExcelDocVisible")
ORV_PROP(3, "Password_read", passwordRead_, "Password_read", .secret = true)
ORV_PROP(4, "Password_write", passwordWrite_, "Password_write", .secret = true)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVExcelDocumentCtrl)
