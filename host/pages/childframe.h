#pragma once
// CChildFrame: the frame of one page, a tab of the main frame's page area.
// It holds the page's design view and operator view and shows one of them;
// its page record in the model names the frame and both views. A hidden
// page has no tab until it is shown. Closing a page asks first (unless all
// pages go together), then closes the controls of its two views, removes
// their records without moving any other record, and removes the page.

#include <QMdiSubWindow>

#include <memory>
#include <string>

#include "host/pages/operateview.h"
#include "host/pages/pagecontext.h"
#include "platform/win/window.h"

class QStackedWidget;

namespace orv::pages {

class CChildFrame : public QMdiSubWindow {
public:
    static constexpr COLORREF kDefaultBackColor = 0xF0FBFF;
    static constexpr COLORREF kDefaultForeColor = 0xC0C0C0;
    static constexpr const char* kCloseQuestion = "Вы действительно хотите удалить страницу из проекта ?";
    static constexpr const char* kDesign = "design";
    static constexpr const char* kOperate = "operate";

    // Appends the page record of the frame to the model's pages.
    explicit CChildFrame(PageContext& context);
    ~CChildFrame() override;

    // Makes the two views (the operator view hidden) and registers the page
    // under name; the text "Страница %2d" with the page count when it is empty.
    // The design view comes from the context's factory when it has one.
    bool CreateViews(const std::string& name);

    CBasic* designView() const { return design_.get(); }
    CCorvane2ViewOperate* operateView() const { return operate_.get(); }
    orv::win::HWND frameWindow() const;
    // The page's index in the model's pages; -1 when it has none.
    int pageIndex() const;

    // "design" or "operate": the interface the frame shows.
    const std::string& kind() const { return kind_; }
    void SetKind(const std::string& kind);

    // The close of the page: false when it stays (a run, or the user cancelled).
    bool OnClose();
    // The frame got the focus.
    void OnSetFocus();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class FrameWindow;
    void Teardown();
    void UpdateTab();

    PageContext& context_;
    std::unique_ptr<FrameWindow> window_;
    QStackedWidget* stack_ = nullptr;
    std::unique_ptr<CBasic> design_;
    std::unique_ptr<CCorvane2ViewOperate> operate_;
    std::string kind_ = kDesign;
    bool closed_ = false;
    // A page hidden by the project has no tab until it is shown. Qt's own
    // hiding of inactive tabbed windows must not take the tab away.
    bool tabHidden_ = false;
    bool updatingTab_ = false;

    friend int AddPageFrame(PageContext& context, const std::string& name, bool visible);
};

// Makes a page: its frame in the context's page area (shown unless hidden),
// both views, its page record. The page's index in the model's pages, or -1.
int AddPageFrame(PageContext& context, const std::string& name, bool visible = true);
// The frame of page index; null when there is none.
CChildFrame* PageFrame(CCommon& model, int page);
// Closes every page without asking.
void DeleteAllPages(PageContext& context);

}  // namespace orv::pages
