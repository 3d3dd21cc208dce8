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

// A pulse is the integer 1.
constexpr orv::kit::In<orv::kit::Any> kPulse{{.id = 1, .name = "Импульс", .comment = "Применить маску", .type = IN_BOOL}};
constexpr orv::kit::Out<float> kMask{
    {.id = 2, .name = "Маска", .comment = "Десятичное число, соответствующее битовой маске", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kMask};
constexpr orv::kit::Shape kShape{.displayName = "Битовая маска",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30001,
                                 .managerPin = false,
                                 .layout = kPins};

class COrvBitMaskCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr int kGridId = 1001;
    static constexpr int kFalseCommand = 1000;
    static constexpr int kTrueCommand = 1001;
    static constexpr orv::com::DispId kGridMouseUp = -607;
    static constexpr int kRightButton = 2;
    static constexpr std::int32_t kColumnTwips = 320;

    COrvBitMaskCtrl() : CLogicBlock(kShape), gridSink_(*this) {}
    ~COrvBitMaskCtrl() override { ReleaseGrid(); }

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

    void OnSettingsApplied() override { FillGrid(); }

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

    // Sends the mask as a number.
    void Apply() { Send(kMask, static_cast<float>(mask_)); }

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
    void OnPulse(const orv::kit::Arrival& a) {
        if (!a.array && a.valueType == VALUE_INT && a.value == 1 && m_viewMode == VIEW_OPERATOR) Apply();
    }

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

    // On the operator page the grid has a size of its own.
    int OnCreateBlock() override {
        if (m_viewMode == VIEW_OPERATOR) SetStandardSize(kShape.width, kShape.height, 130, 46, true);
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
ORV_ON_MESSAGE(bits::WM_COMMAND, &COrvBitMaskCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvBitMaskCtrl, CLogicBlock)
ORV_ON(kPulse, OnPulse)
ORV_DISP_INDEXED_PROPERTY(1, "Bit", GetBit, SetBit)
ORV_DISP_METHOD(3, "Apply", Apply)
ORV_PROP_EX(4, "BitQuantity", GetBitQuantity, SetBitQuantity, count_, "Количество разрядов", .since = 0x10000, .min = 1,
            .max = bits::kMaxBits)
ORV_PROP_EX(2, "Mask", GetMask, SetMask, mask_, "Маска", .since = 0x10000)
ORV_PROP_NOTIFY(5, "FalseValue", falseText_, "Значение лжи", FillGrid, .since = 0x10000)
ORV_PROP_NOTIFY(6, "TrueValue", trueText_, "Значение истины", FillGrid, .since = 0x10000)
ORV_PROP_NOTIFY(7, "BitsName", bitsTitle_, "Название битов", FillGrid, .since = 0x10000)
ORV_PROP_NOTIFY(8, "ValuesName", valuesTitle_, "Название значений", FillGrid, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBitMaskCtrl)
