#pragma once
// COPCTagsTreeListDlg: the designer's OPC tag browser. A modeless window of
// the main frame, made hidden with it and shown by command 32872 ("Теги
// OPC") or from an OPC input's menu; closing it only hides it, and its tree
// and connections stay.
//
// "Подключиться" connects to an OPC server through the connect dialog and
// adds a top-level node for it. Expanding a node browses one level of the
// server's address space: its branches (which expand in turn) and its tags,
// each subscribed at once, so that its row shows the tag's value, type,
// quality and time while its server is connected. "Отключиться" removes the
// selected server with its tree; "RPC PING" opens the host ping dialog.
// A right click on a tag offers "ADD TAG" (an OPC input for the tag placed on
// the active design page through the palette) and "EDIT TAG" (the first
// selected OPC input retargeted to the tag).
//
// Every server node keeps its own host and its server's ProgID, and every
// connection finds its own rows: with several servers connected, each one's
// tags show their values, and a component made from a tag names the tag's own
// host and server.
//
// Values change on a thread of the OPC transport; the rows hear of them by a
// message posted to the browser's window and are updated on the window thread.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/dialogs/modal.h"
#include "host/model/common.h"
#include "host/opc/kelo/client.h"
#include "host/pages/pagecontext.h"
#include "host/treelist/treelistctrl.h"

class QMenu;
class QPushButton;

namespace orv::pages {
class CBasic;
}
namespace orv::treelist {
class TreeListView;
}

namespace orv::opc {

// What the tag browser needs of the program.
struct TagBrowserServices {
    // The OPC transport the program uses (asked at each connection and ping).
    std::function<std::shared_ptr<OpcTransport>()> transport;
    // The palette, in palette order, as the page menus see it.
    std::function<std::vector<orv::pages::MenuPaletteEntry>()> palette;
    // The active design page: the view that receives placed components; null when none.
    std::function<orv::pages::CBasic*()> activeDesignView;
    // The host the connect dialog offers first.
    std::function<std::string()> defaultHost;
    // Runs the connect and ping dialogs modally (QDialog::exec unless set).
    orv::dialogs::ModalRunner runModal;
};

class COPCTagsTreeListDlg : public QDialog {
public:
    static constexpr int IDD = 450;
    static constexpr int kConnectButton = 1004;
    static constexpr int kDisconnectButton = 1092;
    static constexpr int kPingButton = 1009;
    static constexpr int kTreeId = 1090;
    static constexpr int ID_ADD_TAG = 32874;
    static constexpr int ID_EDIT_TAG = 32891;
    static constexpr const char* kCaption = "Теги OPC";
    static constexpr const char* kConnectText = "Подключиться";
    static constexpr const char* kDisconnectText = "Отключиться";
    static constexpr const char* kPingText = "RPC PING";
    static constexpr const char* kAddTagText = "ADD TAG";
    static constexpr const char* kEditTagText = "EDIT TAG";
    // The browser's own notice: a server that went away while a node of it was expanded.
    static constexpr const char* kServerLost = "Сервер «%1» не отвечает: ветвь не прочитана.";
    static constexpr const char* kNoBrowsing = "Сервер «%1» не даёт просматривать свои теги.";
    // The six columns and their widths.
    static constexpr const char* kColumns[6] = {"Дерево", "Полное имя", "Значение", "Тип", "Качество",
                                                "Временная метка"};
    static constexpr int kColumnWidths[6] = {240, 300, 80, 100, 140, 140};
    static constexpr int kWidth = 1060;
    static constexpr int kHeight = 680;
    static constexpr unsigned long kUpdateRateMs = 1000;
    // The node kinds, which are also their images.
    enum NodeKind { kServerNode = 0, kBranchNode = 1, kTagNode = 2 };

    COPCTagsTreeListDlg(CCommon& model, PromptService& prompts, TagBrowserServices services,
                        QWidget* parent = nullptr);
    ~COPCTagsTreeListDlg() override;

    // Command 32872: the browser shown and brought to the front.
    void ShowBrowser();

    // ---- what the engineer does ----------------------------------------------------------------
    // Button 1004: the connect dialog, then the server's node.
    void OnConnect();
    // Button 1092: the selected server node goes with its tree and its connection.
    void OnDisconnect();
    // Button 1009: the host ping dialog.
    void OnPing();
    // 32874: an OPC input for the selected tag on the active design page.
    void OnAddTag();
    // 32891: the first selected OPC input retargeted to the selected tag.
    void OnEditTag();
    // A right click on the tree: the tag menu when a tag is selected.
    void OnRightClick();

    // A connection made elsewhere (the connect dialog gives its own): the
    // server's node, named by the session. host and progId: what components
    // made from its tags name.
    orv::treelist::HTREEITEM AddServer(std::shared_ptr<kelo::session> session, const std::string& host,
                                       const std::string& progId);
    // The values that arrived since the last time, shown in their rows (what
    // the posted message does).
    void ShowValues();

    // ---- what tests and the walk read ------------------------------------------------------------
    orv::treelist::CTreeListCtrl& tree() { return tree_; }
    orv::treelist::TreeListView* view() const { return view_; }
    QPushButton* connectButton() const { return connectButton_; }
    QPushButton* disconnectButton() const { return disconnectButton_; }
    QPushButton* pingButton() const { return pingButton_; }
    QMenu* tagMenu() const { return menu_; }
    // The kind of a node; -1 for anything else.
    int NodeKindOf(orv::treelist::HTREEITEM node) const;
    // The top-level nodes, in order.
    std::vector<orv::treelist::HTREEITEM> ServerNodes();
    // The child of a node with that text (column 0); 0 when none.
    orv::treelist::HTREEITEM ChildNamed(orv::treelist::HTREEITEM parent, const QString& text);
    std::size_t connectionCount() const { return connections_.size(); }

private:
    class BrowserWindow;
    struct Connection;
    struct Node {
        NodeKind kind = kServerNode;
        std::shared_ptr<kelo::client::browser::item> item;
        Connection* connection = nullptr;
    };
    struct Updates;

    orv::win::LRESULT OnNotify(orv::win::LPARAM record);
    // TVN_ITEMEXPANDING: true vetoes the expansion.
    bool OnExpanding(orv::treelist::HTREEITEM node);
    orv::treelist::HTREEITEM InsertNode(orv::treelist::HTREEITEM parent, const QString& text, NodeKind kind,
                                        bool button);
    void ForgetSubtree(orv::treelist::HTREEITEM node);
    const Node* SelectedTag();
    // Sets the caption, the tag, server and host lists of record index to the
    // tag's; false when the record is no OPC input with a window.
    bool Retarget(int index, const Node& tag);
    void LayOut();
    void Notice(const QString& text);

    void resizeEvent(QResizeEvent* event) override;

    CCommon& model_;
    PromptService& prompts_;
    TagBrowserServices services_;
    std::unique_ptr<BrowserWindow> window_;
    orv::treelist::CTreeListCtrl tree_;
    orv::treelist::TreeListView* view_ = nullptr;
    orv::treelist::ImageList images_;
    QPushButton* connectButton_;
    QPushButton* disconnectButton_;
    QPushButton* pingButton_;
    QMenu* menu_;
    std::unordered_map<orv::treelist::HTREEITEM, Node> nodes_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::uint64_t nextConnection_ = 1;
    std::shared_ptr<Updates> updates_;
};

}  // namespace orv::opc
