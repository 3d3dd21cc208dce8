/*
 * Runs the tag browser as two threads meeting in one shared store. On the window thread, a connect
 * or AddServer makes a Connection and a top-level node; expanding a node browses one level,
 * inserts child nodes and subscribes the tags found. Changes then arrive on transport threads,
 * where Updates::Add copies the texts and posts one message, and ShowValues later moves them into
 * the rows. The map nodes_ ties each tree handle to its browse item and to a raw pointer to its
 * Connection, so node entries must go whenever their connection does. Tree, nodes and connections
 * are touched by the window thread alone; only Updates is locked.
 */
#include "host/opc/opctagsdlg.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <mutex>
#include <utility>

#include "framework/protocol.h"
#include "host/dialogs/rpcpingdlg.h"
#include "host/opc/kelopinger.h"
#include "host/opc/opcconnectdlg.h"
#include "host/pages/basic.h"
#include "host/treelist/treelistview.h"
#include "platform/opc/hresult.h"
#include "platform/win/window.h"

namespace orv::opc {

using namespace orv::treelist;
using kelo::client;

namespace {

// Posted to the browser's window when values wait to be shown.
constexpr orv::win::UINT kValuesMessage = orv::win::WM_USER + 0x50;

// Members of the OPC input component the browser sets.
constexpr orv::com::DispId kTagList = 9;
constexpr orv::com::DispId kServerList = 10;
constexpr orv::com::DispId kHostList = 12;

// The length is passed along, so the text need not end at its first zero byte. The bytes are read
// as UTF-8.
QString Qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Codes by which browsing says that its server is gone (not that it refused).
bool ServerGone(HRESULT code) {
    // Any other failure code counts as a refusal: OnExpanding then goes on with whatever the two
    // lists hold, which may be nothing.
    return code == RPC_E_DISCONNECTED || code == HR_RPC_SERVER_UNAVAILABLE || code == HR_TIMEOUT ||
           code == HR_HOST_NOT_FOUND || code == E_UNEXPECTED;
}

QImage IconImage(const QStyle* style, QStyle::StandardPixmap which) {
    return style->standardIcon(which).pixmap(16, 16).toImage();
}

}  // namespace

// The browser's window of the window layer: the tree list's parent, which
// hears its notifications, and the target of the value message.
class COPCTagsTreeListDlg::BrowserWindow : public orv::win::Window {
public:
    explicit BrowserWindow(COPCTagsTreeListDlg& dialog) : dialog_(dialog) {}
    ~BrowserWindow() override { destroy(); }

    // The result of OnNotify goes back to the tree as the answer to its notification, so a 1 from
    // there stops an expansion. A WM_NOTIFY without a record falls through to the base class,
    // because OnNotify dereferences its argument at once.
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                     orv::win::LPARAM lParam) override {
        if (message == WM_NOTIFY && lParam) return dialog_.OnNotify(lParam);
        if (message == kValuesMessage) {
            dialog_.ShowValues();
            return 0;
        }
        return orv::win::Window::defaultHandler(message, wParam, lParam);
    }

private:
    COPCTagsTreeListDlg& dialog_;
};

// One connected server: its client, the names components made from it carry,
// its node, and its tag rows by the tags' full names.
struct COPCTagsTreeListDlg::Connection {
    // Counted up from 1 by AddServer and not reused by the browser. Waiting values carry this
    // number instead of a pointer, so values of a connection that has gone match nothing in
    // ShowValues.
    std::uint64_t id = 0;
    std::string host;
    std::string progId;
    std::string name;
    HTREEITEM node = 0;
    // Holds the first node made for each full name; that node alone receives the values.
    std::unordered_map<std::string, HTREEITEM> rows;
    std::shared_ptr<client> opc;
    // Goes before the client: the listener hears nothing more of this connection.
    boost::signals2::scoped_connection listening;
};

// The values heard on the transport's threads, waiting for the window
// thread: the newest texts of each tag, by connection and full name. It
// outlives the browser: a change under way when the browser goes finds
// nobody to post to.
struct COPCTagsTreeListDlg::Updates {
    struct Texts {
        std::string value, type, quality, time;
    };
    // Guards target, posted and pending.
    std::mutex mutex;
    orv::win::HWND target = 0;
    // True from the moment a wake-up message is decided on until Take, or until posting it fails.
    bool posted = false;
    std::map<std::pair<std::uint64_t, std::string>, Texts> pending;

    // On the thread of the change.
    void Add(std::uint64_t connection, client::group::item* item) {
        Texts texts;
        std::string name;
        {
            // The texts are copied under the group's lock so that they belong to one state of the
            // item. That lock is released before the store's own is taken, so the two are never
            // held together here.
            std::lock_guard read(item->get_group()->mutex());
            name = item->name();
            texts = {item->value_text(), item->type_text(), item->quality_text(), item->time_text()};
        }
        orv::win::HWND wake = 0;
        {
            std::lock_guard lock(mutex);
            // A newer change overwrites the waiting one. If a tag changes ten times before the
            // window thread gets round to it, one entry with the tenth texts remains.
            pending[{connection, std::move(name)}] = std::move(texts);
            if (!posted && target) {
                posted = true;
                wake = target;
            }
        }
        // One message for all that arrives until the window thread takes it; posted outside the lock.
        if (wake && !orv::win::PostMessage(wake, kValuesMessage)) {
            // Without this reset the flag would stay set with no message on its way, and no later
            // change would post again. The waiting texts stay in the map and go out with the next
            // message that succeeds.
            std::lock_guard lock(mutex);
            posted = false;
        }
    }
    // Clearing the flag and emptying the map happen under one lock. A change that comes just
    // before is in the returned map; one that comes just after finds the flag clear and posts its
    // own message.
    decltype(pending) Take() {
        std::lock_guard lock(mutex);
        posted = false;
        return std::exchange(pending, {});
    }
};

COPCTagsTreeListDlg::COPCTagsTreeListDlg(CCommon& model, PromptService& prompts, TagBrowserServices services,
                                         QWidget* parent)
    : QDialog(parent),
      model_(model),
      prompts_(prompts),
      services_(std::move(services)),
      window_(std::make_unique<BrowserWindow>(*this)),
      connectButton_(new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                     QString::fromUtf8(kConnectText), this)),
      disconnectButton_(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                        QString::fromUtf8(kDisconnectText), this)),
      pingButton_(new QPushButton(style()->standardIcon(QStyle::SP_ComputerIcon), QString::fromUtf8(kPingText),
                                  this)),
      menu_(new QMenu(this)),
      updates_(std::make_shared<Updates>()) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName("opcTags");
    setModal(false);
    setSizeGripEnabled(true);
    // Filled in here so that OnConnect and OnPing can call it without a check. The other services
    // may stay unset and are tested at each use.
    if (!services_.runModal) services_.runModal = orv::dialogs::ExecRunner();
    connectButton_->setObjectName("connect");
    disconnectButton_->setObjectName("disconnect");
    pingButton_->setObjectName("ping");
    connect(connectButton_, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(disconnectButton_, &QPushButton::clicked, this, [this] { OnDisconnect(); });
    connect(pingButton_, &QPushButton::clicked, this, [this] { OnPing(); });
    // In a QDialog, Enter would otherwise press an auto-default button, here possibly
    // disconnecting a server.
    for (QPushButton* b : {connectButton_, disconnectButton_, pingButton_}) b->setAutoDefault(false);

    // The window comes before the tree because the tree needs its handle as parent, and the tree
    // before the view that is built on it.
    window_->create(0, orv::win::Rect{}, IDD);
    // Set without the lock: no connection exists yet, so no other thread knows the store.
    updates_->target = window_->handle();
    tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                     TVS_FULLROWSELECT,
                 {0, 0, kWidth - 8, kHeight - 36}, window_->handle(), kTreeId);
    for (int i = 0; i < 6; ++i) tree_.InsertColumn(i, QString::fromUtf8(kColumns[i]), -1, kColumnWidths[i]);
    tree_.Send(TVM_SETEXTENDEDSTYLE, 0, TLXS_GRIDLINES | TLXS_CELLSELECT);
    images_.size = QSize(16, 16);
    // The order must follow NodeKind, since InsertNode uses the kind as image index: 0 server, 1
    // branch, 2 tag.
    images_.images = {IconImage(style(), QStyle::SP_ComputerIcon), IconImage(style(), QStyle::SP_DirIcon),
                      IconImage(style(), QStyle::SP_FileIcon)};
    // The control is given the address of the list, which is why the list is a member and not a
    // local.
    tree_.Send(TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images_));
    view_ = new TreeListView(tree_, this);
    view_->setObjectName("tags");

    menu_->addAction(QString::fromUtf8(kAddTagText), this, [this] { OnAddTag(); })->setData(ID_ADD_TAG);
    menu_->addAction(QString::fromUtf8(kEditTagText), this, [this] { OnEditTag(); })->setData(ID_EDIT_TAG);

    resize(kWidth, kHeight);
    // Called directly because Qt holds back the resize event of a widget that is still hidden.
    LayOut();
}

COPCTagsTreeListDlg::~COPCTagsTreeListDlg() {
    {
        // Cleared first, so that changes arriving during the rest of the teardown are stored but
        // wake nobody.
        std::lock_guard lock(updates_->mutex);
        updates_->target = 0;
    }
    // Each client removes its group; a change under way ends first.
    connections_.clear();
    // The entries' connection pointers are dangling once the connections are cleared, so nothing
    // may look at a node between these two steps.
    nodes_.clear();
    // Deleted by hand although it is a Qt child: the base class would delete it only after the
    // members, and the tree it refers to would be gone by then.
    delete view_;
    tree_.destroy();
    window_.reset();
}

void COPCTagsTreeListDlg::ShowBrowser() {
    // Needed for a browser that is already visible behind other windows, where showing it again
    // changes nothing.
    show();
    raise();
    activateWindow();
}

void COPCTagsTreeListDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
}

// Places the buttons in a row and gives the rest to the view. With three buttons 120 wide they
// start at x = 4, 128 and 252; at 1060 by 680 the view gets 1052 by 644. A window smaller than the
// margins gives a size of 0, not a negative one.
void COPCTagsTreeListDlg::LayOut() {
    int x = 4;
    for (QPushButton* b : {connectButton_, disconnectButton_, pingButton_}) {
        const int w = std::max(b->sizeHint().width(), 120);
        b->setGeometry(x, 4, w, 24);
        x += w + 4;
    }
    if (view_) view_->setGeometry(4, 32, std::max(width() - 8, 0), std::max(height() - 36, 0));
}

void COPCTagsTreeListDlg::Notice(const QString& text) {
    prompts_.show(0, text.toStdString(), COPCConnectDlg::kErrorCaption,
                  PromptService::kOk | COPCConnectDlg::kErrorIcon);
}

// ---- nodes ------------------------------------------------------------------------------------------

HTREEITEM COPCTagsTreeListDlg::InsertNode(HTREEITEM parent, const QString& text, NodeKind kind, bool button) {
    TVINSERTSTRUCTW ins;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    ins.item.pszText = wstr(text);
    ins.item.iImage = kind;
    ins.item.iSelectedImage = kind;
    ins.item.cChildren = button ? 1 : 0;
    ins.item.lParam = kind;
    return static_cast<HTREEITEM>(tree_.Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

int COPCTagsTreeListDlg::NodeKindOf(HTREEITEM node) const {
    auto found = nodes_.find(node);
    return found == nodes_.end() ? -1 : found->second.kind;
}

std::vector<HTREEITEM> COPCTagsTreeListDlg::ServerNodes() {
    std::vector<HTREEITEM> out;
    for (HTREEITEM n = tree_.GetNextItem(0, TVGN_ROOT); n; n = tree_.GetNextItem(n, TVGN_NEXT)) out.push_back(n);
    return out;
}

// Compares the text exactly, and the first match wins when several children share it.
HTREEITEM COPCTagsTreeListDlg::ChildNamed(HTREEITEM parent, const QString& text) {
    for (HTREEITEM n = tree_.GetNextItem(parent, TVGN_CHILD); n; n = tree_.GetNextItem(n, TVGN_NEXT))
        if (tree_.GetItemText(n, 0) == text) return n;
    return 0;
}

// Walks the live tree, so it must run before the node is deleted from the control. It leaves the
// connection's rows alone; ShowValues therefore also checks that a row's node is still in nodes_.
void COPCTagsTreeListDlg::ForgetSubtree(HTREEITEM node) {
    for (HTREEITEM child = tree_.GetNextItem(node, TVGN_CHILD); child; child = tree_.GetNextItem(child, TVGN_NEXT))
        ForgetSubtree(child);
    nodes_.erase(node);
}

// ---- connecting and disconnecting --------------------------------------------------------------------

void COPCTagsTreeListDlg::OnConnect() {
    const std::shared_ptr<OpcTransport> transport = services_.transport ? services_.transport() : nullptr;
    const std::string host = services_.defaultHost ? services_.defaultHost() : std::string();
    COPCConnectDlg dialog(transport, prompts_, Qs(host), this);
    // Cancelling, or leaving the dialog without both a connection and a chosen server, adds
    // nothing.
    if (services_.runModal(dialog) != orv::dialogs::IDOK || !dialog.connection() || !dialog.server()) return;
    AddServer(dialog.connection(), dialog.hostText().toStdString(), dialog.server()->progid());
}

HTREEITEM COPCTagsTreeListDlg::AddServer(std::shared_ptr<kelo::session> session, const std::string& host,
                                         const std::string& progId) {
    if (!session) return 0;
    auto c = std::make_unique<Connection>();
    c->id = nextConnection_++;
    c->host = host;
    c->progId = progId;
    // Read now, because the session is moved into the client below.
    c->name = session->name();
    std::shared_ptr<client::browser::item> root;
    // Nothing is in the tree or the lists yet, so a failure here needs no undoing: the local
    // pointer drops the half-made connection.
    try {
        c->opc = std::make_shared<client>(std::move(session), kUpdateRateMs);
        root = c->opc->get_browser()->root();
    } catch (const client::browser::impl::browse_failed&) {
        Notice(QString::fromUtf8(kNoBrowsing).arg(Qs(c->name)));
        return 0;
    } catch (const kelo::error&) {
        Notice(QString::fromUtf8(COPCConnectDlg::kConnectFailed));
        return 0;
    }
    c->node = InsertNode(TVI_ROOT, Qs(c->name), kServerNode, true);
    if (!c->node) return 0;
    // The raw pointer stays valid when the owning pointer is moved into the list, since the
    // Connection itself does not move.
    nodes_[c->node] = Node{kServerNode, root, c.get()};
    // The listener runs on a transport thread, so it holds the shared store and the id by value
    // and never the dialog or the Connection. It is attached before any tag is added to the group,
    // which happens on the first expansion.
    c->listening = c->opc->get_group()->connect_changed(
        [updates = updates_, id = c->id](client::group::item* item) { updates->Add(id, item); });
    // Copied out because c is null after the move.
    const HTREEITEM node = c->node;
    connections_.push_back(std::move(c));
    return node;
}

// Works only on a selected server node; with a branch or tag selected it does nothing.
void COPCTagsTreeListDlg::OnDisconnect() {
    const HTREEITEM node = tree_.GetNextItem(0, TVGN_CARET);
    auto found = nodes_.find(node);
    if (!node || found == nodes_.end() || found->second.kind != kServerNode) return;
    // Taken before ForgetSubtree, which erases the entry that the iterator points to.
    Connection* gone = found->second.connection;
    ForgetSubtree(node);
    tree_.DeleteItem(node);
    // Last, so that no entry of nodes_ is left pointing to a freed Connection.
    connections_.remove_if([gone](const std::unique_ptr<Connection>& c) { return c.get() == gone; });
}

void COPCTagsTreeListDlg::OnPing() {
    // Declared before the dialog so that it outlives it.
    KeloRpcPinger pinger(services_.transport ? services_.transport() : nullptr);
    orv::dialogs::CRpcPingDlg dialog(pinger, this);
    services_.runModal(dialog);
}

// ---- expanding and values ----------------------------------------------------------------------------

LRESULT COPCTagsTreeListDlg::OnNotify(LPARAM record) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(record);
    // Notifications from any control other than the tree are ignored.
    if (hdr->idFrom != std::uintptr_t(kTreeId)) return 0;
    if (hdr->code == TVN_ITEMEXPANDINGW) {
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(record);
        // Only expanding is of interest; collapsing passes with 0 and keeps the children.
        if (nm->action == TVE_EXPAND) return OnExpanding(nm->itemNew.hItem) ? 1 : 0;
    } else if (hdr->code == NM_RCLICK) {
        OnRightClick();
    }
    return 0;
}

// Fills a server or branch node when it is first expanded; true vetoes the expansion. Tags and
// unknown nodes have nothing to browse.
bool COPCTagsTreeListDlg::OnExpanding(HTREEITEM node) {
    auto found = nodes_.find(node);
    if (found == nodes_.end() || found->second.kind == kTagNode) return false;
    // Children that are already there are kept, so opening a collapsed node does not browse the
    // server again.
    if (tree_.GetNextItem(node, TVGN_CHILD)) return false;
    // Copied from the entry because adding nodes below can rehash nodes_ and invalidate the
    // iterator.
    const std::shared_ptr<client::browser::item> item = found->second.item;
    Connection* c = found->second.connection;
    item->clear_children();
    HRESULT branchesCode = S_OK, leavesCode = S_OK;
    const auto branches = item->browse(client::browser::item::kBranches, true, {}, orv::com::VT_EMPTY, &branchesCode);
    const auto leaves = item->browse(client::browser::item::kLeaves, true, {}, orv::com::VT_EMPTY, &leavesCode);
    // Both lists are read before anything is inserted, so a server lost between the two calls
    // leaves no node with branches but no tags.
    if (ServerGone(branchesCode) || ServerGone(leavesCode)) {
        // The tree stays as it was, the node ready to be expanded again.
        item->clear_children();
        Notice(QString::fromUtf8(kServerLost).arg(Qs(c->name)));
        return true;
    }
    int inserted = 0;
    for (const auto& branch : branches) {
        const HTREEITEM h = InsertNode(node, Qs(branch->name()), kBranchNode, true);
        if (!h) break;
        nodes_[h] = Node{kBranchNode, branch, c};
        ++inserted;
    }
    client::group& group = *c->opc->get_group();
    for (const auto& leaf : leaves) {
        const HTREEITEM h = InsertNode(node, Qs(leaf->name()), kTagNode, false);
        if (!h) break;
        nodes_[h] = Node{kTagNode, leaf, c};
        ++inserted;
        const std::string full = leaf->full_name();
        tree_.SetItemText(h, Qs(full), 1);
        // A tag is subscribed once; a second node of the same name shows nothing of its own.
        if (c->rows.emplace(full, h).second) group.add_item(full);
    }
    // A node without children loses its expand button.
    TVITEMW tv;
    // Two branches and three tags give 5 and the button stays; an empty level gives 0 and the
    // button goes.
    tv.mask = TVIF_CHILDREN;
    tv.hItem = node;
    tv.cChildren = inserted;
    tree_.Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return false;
}

// Take hands over the whole map at once, so the store is not locked while the rows are written and
// the transport threads need not wait for the tree.
void COPCTagsTreeListDlg::ShowValues() {
    for (auto& [key, texts] : updates_->Take()) {
        Connection* c = nullptr;
        for (const auto& each : connections_)
            if (each->id == key.first) c = each.get();
        if (!c) continue;  // disconnected meanwhile
        auto row = c->rows.find(key.second);
        // The handle is checked against nodes_ before it is given to the tree.
        if (row == c->rows.end() || !nodes_.count(row->second)) continue;
        tree_.SetItemText(row->second, Qs(key.second), 1);
        tree_.SetItemText(row->second, Qs(texts.value), 2);
        tree_.SetItemText(row->second, Qs(texts.type), 3);
        tree_.SetItemText(row->second, Qs(texts.quality), 4);
        tree_.SetItemText(row->second, Qs(texts.time), 5);
    }
}

// ---- placing and retargeting OPC inputs ----------------------------------------------------------------

void COPCTagsTreeListDlg::OnRightClick() {
    // The menu goes by the tree's selected item, so a server, a branch or no selection gives no
    // menu.
    if (!SelectedTag()) return;
    menu_->exec(QCursor::pos());
}

// The result points into nodes_. It stays valid while other nodes are added, but not once its own
// node is forgotten, so callers use it at once and do not store it.
const COPCTagsTreeListDlg::Node* COPCTagsTreeListDlg::SelectedTag() {
    const HTREEITEM node = tree_.GetNextItem(0, TVGN_CARET);
    auto found = nodes_.find(node);
    if (!node || found == nodes_.end() || found->second.kind < kTagNode) return nullptr;
    return &found->second;
}

// Checks everything first and changes nothing when it returns false: the record must exist, be an
// OPC input and have a live window.
bool COPCTagsTreeListDlg::Retarget(int index, const Node& tag) {
    ComponentRecord* r = model_.Record(index);
    if (!r || r->progId != kOpcInputProgId || !CCommon::IsValidWindow(r->control.get())) return false;
    const std::string name = tag.item->full_name();
    // An own reference keeps the control alive through the property calls, whatever they do to the
    // record.
    orv::com::Ref<COleControl> control = r->control;
    control->putProperty(orv::proto::DISPID_Caption, orv::com::Variant(name));
    // The caption is held twice, in the control and in its record, and both must be set together.
    r->caption = name;
    control->putProperty(kTagList, orv::com::Variant(name));
    control->putProperty(kServerList, orv::com::Variant(tag.connection->progId));
    control->putProperty(kHostList, orv::com::Variant(tag.connection->host));
    model_.SetModified(true);
    // Posted, not sent, so the project tree is refreshed after the current handler has finished.
    if (model_.mainFrame) orv::win::PostMessage(model_.mainFrame, WM_ORV_REFRESH_PROJECT_TREE, 0, 0);
    return true;
}

void COPCTagsTreeListDlg::OnAddTag() {
    const Node* tag = SelectedTag();
    // Nothing is placed while the project runs.
    if (!tag || model_.running) return;
    const auto palette = services_.palette ? services_.palette() : std::vector<orv::pages::MenuPaletteEntry>{};
    // Points into the local palette copy, so that copy must live as long as the entry is used.
    const orv::pages::MenuPaletteEntry* entry = nullptr;
    for (const auto& e : palette)
        if (e.progId == kOpcInputProgId) {
            entry = &e;
            break;
        }
    orv::pages::CBasic* view = services_.activeDesignView ? services_.activeDesignView() : nullptr;
    if (!entry || !view) return;
    // DropComponent is given only a point, so what to place is set in the model beforehand.
    model_.currentClsid = entry->clsid;
    model_.paletteInOperate = entry->inOperate;
    model_.paletteInDesign = entry->inDesign;
    // New records are recognised by index: with 5 records before the drop, checking starts at
    // index 5. If the drop adds nothing, the loop does not run, placed stays -1 and no selection
    // is sent.
    const int before = model_.RecordCount();
    view->DropComponent(QPoint(0, 0));
    int placed = -1;
    for (int i = before; i < model_.RecordCount(); ++i)
        if (Retarget(i, *tag)) placed = i;
    // The new input selected and shown on its page, as the project tree shows a component.
    if (placed >= 0) orv::win::SendMessage(view->handle(), orv::pages::WM_ORV_SELECT_COMPONENT, placed, 0);
}

void COPCTagsTreeListDlg::OnEditTag() {
    const Node* tag = SelectedTag();
    if (!tag || model_.running || model_.selection.empty()) return;
    // Only the first selected component counts; if it is not an OPC input, the others are not
    // searched.
    const ComponentRecord* r = model_.Record(model_.selection.front());
    if (!r || r->progId != kOpcInputProgId) return;
    const int index = model_.selection.front();
    auto* view = dynamic_cast<orv::pages::CBasic*>(r->view);
    // Retargeting runs first and does not depend on the view: a component whose view is not a
    // CBasic is still changed, just not selected on its page.
    if (Retarget(index, *tag) && view) orv::win::SendMessage(view->handle(), orv::pages::WM_ORV_SELECT_COMPONENT, index, 0);
}

}  // namespace orv::opc
