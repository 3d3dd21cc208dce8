// The bit mask: the operator sets bits in a two-row grid (bit numbers over
// their texts) while the project runs, and the mask goes out as a number on
// a pulse of the integer 1 or on Apply.
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "components/logic/common/bits.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"
#include "framework/msflexgrid.h"

using namespace orv::proto;

class COrvBitMaskCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr int kGridId = 1001;
    static constexpr int kFalseCommand = 1000;
    static constexpr int kTrueCommand = 1001;
    static constexpr orv::com::DispId kGridMouseUp = -607;
    static constexpr int kRightButton = 2;
    static constexpr std::int32_t kColumnTwips = 320;

    COrvBitMaskCtrl() : gridSink_(*this) {}
    ~COrvBitMaskCtrl() override { ReleaseGrid(); }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && valueType == VALUE_INT && value == 1 && m_viewMode == VIEW_OPERATOR) Apply();
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (auto* grid = grid_.Control()) {
            grid->SetEnabled(m_run);
            if (auto* w = grid->widget()) w->setEnabled(m_run);
        }
        if (m_run && m_viewMode == VIEW_OPERATOR) SetComponentSize(m_width, m_height);
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        ReleaseGrid();
        COrvBasicOle::OnClose(saveOption);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30001);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Количество разрядов", count_, std::int32_t(1));
            px->Exchange("Маска", mask_, std::int32_t(1));
            px->Exchange("Значение лжи", falseText_, std::string("0"));
            px->Exchange("Значение истины", trueText_, std::string("1"));
            px->Exchange("Название битов", bitsTitle_, std::string("Биты"));
            px->Exchange("Название значений", valuesTitle_, std::string("Значение"));
            if (px->IsLoading()) {
                count_ = std::clamp(count_, std::int32_t(1), bits::kMaxBits);
                FillGrid();
            }
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const QColor back(m_backColor & 0xFF, (m_backColor >> 8) & 0xFF, (m_backColor >> 16) & 0xFF);
        painter->fillRect(bounds.left - 1, bounds.top - 1, bounds.width() + 2, bounds.height() + 2, back);
    }

    // Bit num (modulo 32) of the mask.
    std::int32_t GetBit(std::int32_t num) { return bits::Bit(static_cast<std::uint32_t>(mask_), num & 31); }
    // Sets (1) or clears (0) one of the first N bits; other values change nothing.
    void SetBit(std::int32_t num, std::int32_t value) {
        if (num >= 0 && num < count_ && num < 32) {
            const auto bit = std::uint32_t(1) << num;
            auto mask = static_cast<std::uint32_t>(mask_);
            if ((mask & bit) && value == 0) mask &= ~bit;
            else if (!(mask & bit) && value == 1) mask |= bit;
            mask_ = static_cast<std::int32_t>(mask);
        }
        Changed();
    }
    std::int32_t GetMask() { return mask_; }
    void SetMask(std::int32_t v) {
        mask_ = v;
        Changed();
    }
    std::int32_t GetBitQuantity() { return count_; }
    void SetBitQuantity(std::int32_t v) {
        if (v > 0) count_ = std::min(v, bits::kMaxBits);
        Changed();
    }
    std::string GetFalseValue() { return falseText_; }
    void SetFalseValue(const std::string& v) { Store(falseText_, v); }
    std::string GetTrueValue() { return trueText_; }
    void SetTrueValue(const std::string& v) { Store(trueText_, v); }
    std::string GetBitsName() { return bitsTitle_; }
    void SetBitsName(const std::string& v) { Store(bitsTitle_, v); }
    std::string GetValuesName() { return valuesTitle_; }
    void SetValuesName(const std::string& v) { Store(valuesTitle_, v); }

    // Sends the mask as a number.
    void Apply() { SendFloat(2, static_cast<float>(mask_)); }

    // The grid's mouse-up: the right button opens the menu of the two texts
    // for the grid's current column.
    void OnGridMouseUp(int button, std::int32_t x, std::int32_t y) {
        auto* grid = grid_.Control();
        if (button != kRightButton || !grid || !grid->GetEnabled()) return;
        menuColumn_ = grid_.GetProperty(GRID_Col);
        if (!menu_) menu_ = std::make_unique<QMenu>();
        menu_->clear();
        const orv::win::HWND self = handle();
        const auto post = [self](int id) { orv::win::PostMessage(self, bits::WM_COMMAND, id, 0); };
        QObject::connect(menu_->addAction(QString::fromStdString(falseText_)), &QAction::triggered, menu_.get(),
                         [post] { post(kFalseCommand); });
        QObject::connect(menu_->addAction(QString::fromStdString(trueText_)), &QAction::triggered, menu_.get(),
                         [post] { post(kTrueCommand); });
        QPoint at(x, y + 10);
        if (auto* w = grid->widget()) at = w->mapToGlobal(at);
        menu_->popup(at);
    }

private:
    // Receives the grid's events.
    class GridSink : public orv::com::Dispatch {
    public:
        explicit GridSink(COrvBitMaskCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                                 orv::com::Variant*, unsigned*) override {
            if (id == kGridMouseUp && args.size() == 5 && args[0].to<std::int32_t>() == kGridId)
                owner_.OnGridMouseUp(args[1].to<std::int32_t>().value_or(0), args[3].to<std::int32_t>().value_or(0),
                                     args[4].to<std::int32_t>().value_or(0));
            return orv::com::S_OK;
        }

    private:
        COrvBitMaskCtrl& owner_;
    };

    // The grid no longer reports to this component, which no longer lays it out.
    void ReleaseGrid() {
        if (auto* grid = grid_.Control()) grid->unadvise();
        m_innerControl.reset();
        menu_.reset();
    }

    void Store(std::string& member, const std::string& v) {
        member = v;
        Changed();
    }
    void Changed() {
        FillGrid();
        SetModifiedFlag();
    }

    void FillGrid() {
        if (!grid_.Control()) return;
        grid_.SetProperty(GRID_Rows, 2);
        grid_.SetProperty(GRID_Cols, count_ + 1);
        grid_.SetCellText(0, 0, bitsTitle_);
        grid_.SetCellText(1, 0, valuesTitle_);
        for (std::int32_t i = 0; i < count_; ++i) {
            grid_.SetColumnWidth(i + 1, kColumnTwips);
            grid_.SetCellText(0, i + 1, std::to_string(i));
            grid_.SetCellText(1, i + 1, bits::Bit(static_cast<std::uint32_t>(mask_), i) ? trueText_ : falseText_);
        }
    }

    // A menu choice: the text goes into the remembered column and the mask
    // is read back from the grid (neither sent nor marked as a change).
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        if ((id != kFalseCommand && id != kTrueCommand) || !grid_.Control()) return 0;
        if (menuColumn_ < 1 || menuColumn_ > count_) return 0;
        grid_.SetCellText(1, menuColumn_, id == kTrueCommand ? trueText_ : falseText_);
        std::uint32_t mask = 0;
        for (std::int32_t i = 0; i < count_ && i < 32; ++i)
            if (grid_.GetCellText(1, i + 1) == trueText_) mask |= std::uint32_t(1) << i;
        mask_ = static_cast<std::int32_t>(mask);
        return 0;
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        const std::string stem = "Битовая маска";
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), stem) == -1) return -1;
        SetDefaultCaption(stem);
        SetOffsets(true, true, false, false);
        SetStandardSize(180, 50, 130, 46, true);
        AddContactPin(1, "Импульс", "Применить маску", 0.0f, 0.5f, PIN_INPUT, IN_BOOL, VALUE_INT, false, false);
        AddContactPin(2, "Маска", "Десятичное число, соответствующее битовой маске", 1.0f, 0.5f, PIN_OUTPUT,
                      OUT_SIGNAL, VALUE_FLOAT, true, true);
        if (grid_.Create("", true, {0, 0, std::max(m_width - 10, 0), m_height}, handle(), kGridId)) {
            auto* grid = grid_.Control();
            grid->SetClientSite(&gridSink_, kGridId);
            grid->SetEnabled(false);
            if (auto* w = grid->widget()) w->setEnabled(false);
            if (m_viewMode == VIEW_DESIGN) grid->showWindow(false);
            m_innerControlClass = kMSFlexGridClsid;
            m_innerControl = orv::com::Ref<COleControl>(grid);
            m_innerControlCreated = true;
            OnSize(0, m_width, m_height);
            FillGrid();
        }
        return 0;
    }

    std::int32_t count_ = 1;  // N
    std::int32_t mask_ = 1;
    std::string falseText_ = "0";
    std::string trueText_ = "1";
    std::string bitsTitle_ = "Биты";
    std::string valuesTitle_ = "Значение";
    GridSink gridSink_;
    CMSFlexGrid grid_;
    std::unique_ptr<QMenu> menu_;
    std::int32_t menuColumn_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvBitMaskCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvBitMaskCtrl::OnCreate)
ORV_ON_MESSAGE(bits::WM_COMMAND, &COrvBitMaskCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBitMaskCtrl, CLogicBlock)
ORV_DISP_INDEXED_PROPERTY(1, "Bit", GetBit, SetBit)
ORV_DISP_PROPERTY_EX(2, "Mask", GetMask, SetMask)
ORV_DISP_METHOD(3, "Apply", Apply)
ORV_DISP_PROPERTY_EX(4, "BitQuantity", GetBitQuantity, SetBitQuantity)
ORV_DISP_PROPERTY_EX(5, "FalseValue", GetFalseValue, SetFalseValue)
ORV_DISP_PROPERTY_EX(6, "TrueValue", GetTrueValue, SetTrueValue)
ORV_DISP_PROPERTY_EX(7, "BitsName", GetBitsName, SetBitsName)
ORV_DISP_PROPERTY_EX(8, "ValuesName", GetValuesName, SetValuesName)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvBitMaskCtrl)
