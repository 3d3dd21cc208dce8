/*
 * Creates a page, switches it between its two views and takes it apart again. AddPageFrame runs
 * the constructor, which appends a bare page record to the model, and then CreateViews, which
 * fills that record in. Closing through Qt, through WM_CLOSE on the inner window or through
 * DeleteAllPages leads to OnClose and from there to Teardown; closed_ keeps the destructor from
 * repeating that work. The record is found by the frame pointer stored in it, not by a remembered
 * index, because erasing a page moves the later ones down.
 */
#include "host/pages/childframe.h"
#include "host/model/shown.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>

#include <cstdio>

using orv::win::HWND;

namespace orv::pages {

// A callback set in confirm replaces the message box entirely, so a caller can answer without a
// dialog. In the box, anything but Ok, including Escape, counts as a refusal.
bool PageContext::ask(const std::string& text) const {
    if (confirm) return confirm(text);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8("Внимание"), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// The frame's window of the window layer: the views are its children and a
// close sent to it closes the page.
class CChildFrame::FrameWindow : public orv::win::Window {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit FrameWindow(CChildFrame& frame) : frame_(frame) {}
    ~FrameWindow() override { destroy(); }

private:
    // Returns 0 whether or not the page closed; the decision is made in closeEvent, which may
    // ignore the close during a run or after a refusal.
    LRESULT OnCloseMessage(WPARAM, LPARAM) {
        frame_.close();
        return 0;
    }
    CChildFrame& frame_;
};

ORV_BEGIN_MESSAGE_MAP(CChildFrame::FrameWindow, orv::win::Window)
ORV_ON_MESSAGE(orv::win::WM_CLOSE, &CChildFrame::FrameWindow::OnCloseMessage)
ORV_END_MESSAGE_MAP()

CChildFrame::CChildFrame(PageContext& context)
    : context_(context), window_(std::make_unique<FrameWindow>(*this)) {
    // Qt deletes the frame after an accepted close. DeleteAllPages calls OnClose directly, without
    // close(), and therefore deletes the frame itself.
    setAttribute(Qt::WA_DeleteOnClose);
    stack_ = new QStackedWidget(this);
    setWidget(stack_);
    window_->create(0, {0, 0, 1, 1}, 0, "page");
    PageRecord page;
    page.childFrame = static_cast<void*>(this);
    page.backColor = kDefaultBackColor;
    page.foreColor = kDefaultForeColor;
    page.grid = false;
    // The record exists before the views do, so pageIndex works from here on, and the page count
    // used for a default name already includes this page.
    context_.model.pages.push_back(page);
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { OnSetFocus(); });
}

CChildFrame::~CChildFrame() {
    // A frame that goes without its close (the main frame's end) still takes
    // its controls and its page record with it.
    if (!closed_) Teardown();
}

HWND CChildFrame::frameWindow() const { return window_ ? window_->handle() : 0; }

int CChildFrame::pageIndex() const {
    const auto& pages = context_.model.pages;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].childFrame == static_cast<const void*>(this)) return int(i);
    return -1;
}

// Both view windows are children of the frame's window, which the constructor has already created.
// On failure the page record stays in the model until Teardown erases it.
bool CChildFrame::CreateViews(const std::string& name) {
    if (context_.designViewFactory) {
        design_ = context_.designViewFactory(context_, *this);
        if (!design_ || !design_->handle()) return false;
    } else {
        design_ = std::make_unique<CDesignPlaceholderView>(context_);
        if (!design_->CreateView(frameWindow(), this)) return false;
    }
    operate_ = std::make_unique<CCorvane2ViewOperate>(context_);
    if (!operate_->CreateView(frameWindow(), this)) return false;
    stack_->addWidget(design_->scrollArea());
    stack_->addWidget(operate_->scrollArea());
    operate_->OnInitialUpdate();
    design_->SetPageScrollSizes({1, 1}, {0, 0}, {0, 0});
    SetKind(kDesign);

    const int index = pageIndex();
    if (index < 0) return false;
    PageRecord& page = context_.model.pages[std::size_t(index)];
    page.name = name;
    if (page.name.empty()) {
        char text[64];
        // The first page has a count of 1, and %2d pads it to two places, giving two spaces before
        // the digit; page 12 gets one space.
        std::snprintf(text, sizeof text, "Страница %2d", int(context_.model.pages.size()));
        page.name = text;
    }
    page.designView = design_.get();
    page.operatorView = operate_.get();
    page.frameWindow = frameWindow();
    page.startVisible = false;
    page.grid = true;
    setWindowTitle(QString::fromStdString(orv::model::ShownText(page.name)));
    return true;
}

void CChildFrame::SetKind(const std::string& kind) {
    // Any text other than "operate" selects the design view. The kind is stored even if a view is
    // missing and the switch itself cannot be made.
    kind_ = kind == kOperate ? kOperate : kDesign;
    CBasic* shown = kind_ == kOperate ? static_cast<CBasic*>(operate_.get()) : design_.get();
    CBasic* hidden = kind_ == kOperate ? static_cast<CBasic*>(design_.get()) : operate_.get();
    if (!shown || !hidden) return;
    if (hidden->handle()) hidden->showWindow(false);
    if (shown->handle()) shown->showWindow(true);
    if (shown->scrollArea()) stack_->setCurrentWidget(shown->scrollArea());
}

void CChildFrame::OnSetFocus() {
    // Repainting and resetting the properties happen only when another frame was active;
    // activating the same frame again just rewrites the two pointers.
    if (context_.activeFrame != this) {
        CBasic* view = kind_ == kOperate ? static_cast<CBasic*>(operate_.get()) : design_.get();
        if (view) view->Invalidate();
        if (context_.resetProperties) context_.resetProperties();
    }
    context_.activeFrame = this;
    context_.model.currentFrame = static_cast<void*>(this);
}

bool CChildFrame::OnClose() {
    CCommon& m = context_.model;
    if (closed_) return true;
    // A run blocks the close before any question is asked, even while all pages are being deleted.
    if (m.running) return false;
    // Every close is confirmed, whether the page is empty or holds components
    // (which go with it), unless all pages go together.
    if (!context_.deletingAllPages && !context_.ask(kCloseQuestion)) return false;
    Teardown();
    return true;
}

// Order matters here: records are matched against the view windows' handles, so they go while both
// views still exist, and the frame's window, parent of those views, goes last.
void CChildFrame::Teardown() {
    closed_ = true;
    CCommon& m = context_.model;
    const HWND designWindow = design_ ? design_->handle() : 0;
    const HWND operateWindow = operate_ ? operate_->handle() : 0;
    auto ownView = [&](const PageView* v) { return v && (v == design_.get() || v == operate_.get()); };
    bool removed = false;
    for (int i = 0; i < m.RecordCount(); ++i) {
        ComponentRecord* r = m.Record(i);
        if (!r) continue;
        if (r->isLink) {
            // A link being drawn from this page has nothing left to end at.
            if (r->link.pending && ownView(r->view)) m.RemoveRecord(i);
            continue;
        }
        // A live control belongs to the page its window sits on; without a live window only the
        // view noted in the record can tell.
        const bool live = CCommon::IsValidWindow(r->control.get());
        const HWND parent = live ? r->control->parent() : 0;
        const bool onPage = live ? (parent && (parent == designWindow || parent == operateWindow)) : ownView(r->view);
        if (!onPage) continue;
        // The record's row stays (removed) so no other record's index moves.
        m.RemoveRecord(i);
        removed = true;
    }
    // The selection holds record indices, so it must not keep pointing at rows just removed.
    if (removed) m.ClearSelection();

    if (operate_) operate_->destroy();
    if (design_) design_->destroy();
    operate_.reset();
    design_.reset();

    const int index = pageIndex();
    // With pages A, B, C, erasing B moves C from index 2 to 1; page indices held elsewhere are
    // stale after this.
    if (index >= 0) m.pages.erase(m.pages.begin() + index);
    if (m.currentFrame == static_cast<void*>(this)) m.currentFrame = nullptr;
    if (context_.activeFrame == this) context_.activeFrame = nullptr;
    if (window_) window_->destroy();
}

void CChildFrame::closeEvent(QCloseEvent* e) {
    if (OnClose())
        e->accept();
    else
        e->ignore();
}

void CChildFrame::UpdateTab() {
    QMdiArea* area = mdiArea();
    if (!area || updatingTab_) return;
    auto* tabs = area->findChild<QTabBar*>();
    if (!tabs) return;
    // Assumes the tab bar lists its tabs in the order the subwindows were created, so a position
    // in one list serves as the index in the other.
    const int index = int(area->subWindowList(QMdiArea::CreationOrder).indexOf(this));
    if (index < 0 || index >= tabs->count() || tabs->isTabVisible(index) == !tabHidden_) return;
    // Changing a tab's visibility can change the current tab and lead back here through showEvent;
    // the flag stops that nested call.
    updatingTab_ = true;
    tabs->setTabVisible(index, !tabHidden_);
    updatingTab_ = false;
}

void CChildFrame::showEvent(QShowEvent* e) {
    QMdiSubWindow::showEvent(e);
    tabHidden_ = false;
    UpdateTab();
    if (design_ && design_->handle())
        orv::win::PostMessage(design_->handle(), WM_ORV_PAGE_NAME_CHANGED, 0, 0);
}

// Leaves tabHidden_ unchanged: only AddPageFrame sets it and only showEvent clears it.
void CChildFrame::hideEvent(QHideEvent* e) { QMdiSubWindow::hideEvent(e); }

void CChildFrame::resizeEvent(QResizeEvent* e) {
    QMdiSubWindow::resizeEvent(e);
    if (design_ && design_->handle()) orv::win::SendMessage(design_->handle(), WM_ORV_PAGE_NAME_CHANGED, 0, 0);
}

int AddPageFrame(PageContext& context, const std::string& name, bool visible) {
    auto* frame = new CChildFrame(context);
    if (!frame->CreateViews(name)) {
        frame->close();
        return -1;
    }
    if (context.area) {
        context.area->addSubWindow(frame);
        if (visible) {
            frame->show();
        } else {
            // Out of the tab row until shown.
            frame->tabHidden_ = true;
            frame->hide();
            // Needs the frame to be in the area already, since UpdateTab returns early without
            // one.
            frame->UpdateTab();
        }
    } else {
        frame->resize(800, 600);
        if (visible) frame->show();
    }
    return frame->pageIndex();
}

CChildFrame* PageFrame(CCommon& model, int page) {
    if (page < 0 || page >= int(model.pages.size())) return nullptr;
    // The cast is valid because the constructor stored a CChildFrame pointer as void*; storing a
    // base class pointer there would break it.
    return static_cast<CChildFrame*>(model.pages[std::size_t(page)].childFrame);
}

void DeleteAllPages(PageContext& context) {
    context.deletingAllPages = true;
    while (!context.model.pages.empty()) {
        CChildFrame* frame = PageFrame(context.model, 0);
        if (!frame) {
            context.model.pages.erase(context.model.pages.begin());
            continue;
        }
        // OnClose refuses during a run, but the delete that follows then reaches Teardown through
        // the destructor, so the record still goes and the loop ends.
        frame->OnClose();
        delete frame;
    }
    context.deletingAllPages = false;
}

}  // namespace orv::pages
