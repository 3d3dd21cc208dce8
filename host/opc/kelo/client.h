#pragma once
// The client half of the OPC client library: on a session (host.h) a client
// holds one group, in which items are subscribed by name, and a browser of
// the server's address space, walked level by level.
//
// A value change arrives on a thread of the transport, never on the thread
// that made the client; the whole chain (the group's data sink, its OPC side,
// the group, its listeners) runs there, fanned out by signals that call their
// slots in the order of connection. Listeners that touch windows hand the
// work to their window's thread (by a posted message: the thread that
// destroys a client waits for a change under way to end).
//
// One lock per group guards its maps and the fields of its items: adding an
// item takes it while it changes the maps, a value change while it finds and
// updates the item, and a listener takes it (group::mutex()) while it reads
// an item. It is held neither during calls to the server nor while the
// listeners run. A client must not be destroyed by one of its own listeners.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/signals2/signal.hpp>

#include "host/opc/kelo/errors.h"
#include "host/opc/kelo/host.h"

namespace kelo {

using orv::opc::FileTime;
using orv::opc::OPCHANDLE;
using orv::opc::Quality;
using orv::opc::Variant;
using orv::opc::VarType;

class client {
public:
    class group;
    class browser;

    // Adds the group to the server at once (an empty name: the server names
    // it) with the update rate asked for. Throws what the group's OPC side throws.
    client(std::shared_ptr<session> connection, unsigned long updateRateMs);
    ~client();
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    const std::shared_ptr<session>& get_session() const { return session_; }
    const std::shared_ptr<group>& get_group() const;
    // Made at the first call. Throws browser::impl::browse_failed for a
    // server that cannot be browsed.
    const std::shared_ptr<browser>& get_browser();

private:
    std::shared_ptr<session> session_;
    std::shared_ptr<group> group_;
    std::shared_ptr<browser> browser_;
};

class client::group {
public:
    class item;
    class impl;

    group(client& owner, const std::shared_ptr<session>& connection, std::uint32_t& updateRateMs);
    // Removes the group from the server (forced); no listener is called afterwards.
    ~group();
    group(const group&) = delete;
    group& operator=(const group&) = delete;

    // Subscribes the item (its ID, not empty) under the next client handle
    // (1, 2, ...: a handle is never given twice, also when the server refuses
    // the item). Null when the call fails or the server refuses the item.
    item* add_item(const std::string& name);
    // The subscribed item of that name; null when none.
    item* find(const std::string& name);
    // Every value change of any item calls every listener once, with the item
    // already updated.
    boost::signals2::connection connect_changed(std::function<void(item*)> listener);

    // Guards the maps and the items' fields: held while reading an item.
    std::mutex& mutex() const { return mutex_; }
    client* get_client() const { return client_; }

private:
    void on_value(const std::string& name, const Variant& value, Quality quality, FileTime stamp);

    mutable std::mutex mutex_;
    client* client_;
    std::unordered_map<std::string, std::shared_ptr<item>> items_;
    boost::signals2::signal<void(item*)> changed_;
    // Last: it goes first, so that no change arrives while the rest goes.
    std::unique_ptr<impl> impl_;
};

// The group's OPC side: the group on the server, its data sink and the names
// of the items by their client handles.
class client::group::impl {
public:
    // The server refused the group.
    struct bad_group_name : error {};
    // The server refused the group's data sink.
    struct data_callback_not_advised : error {};

    // Hears the group's changes on the transport's thread.
    class data_callback : public orv::opc::DataSink {
    public:
        void OnDataChange(const orv::opc::DataChange& change) override;
        // Client handle, value, quality, time stamp.
        boost::signals2::signal<void(OPCHANDLE, const Variant&, Quality, FileTime)> data;
    };

    // Adds the group (name "" for the server's choice) with the rate asked
    // for; the server's revised rate comes back in updateRateMs. lock: the
    // group's lock, which guards the handle map too.
    impl(const std::string& name, std::uint32_t& updateRateMs, const std::shared_ptr<session>& connection,
         std::mutex& lock);
    // Unadvises the sink (waiting for a change under way) and removes the
    // group from the server, forced.
    ~impl();
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    // The next client handle, and the name it will stand for (before the server is asked).
    OPCHANDLE reserve(const std::string& name);
    // Forgets a reserved handle whose item was not added.
    void release(OPCHANDLE clientHandle);
    // Adds one item under a reserved handle; the call's code, the item's
    // own error and the server's handle of the item.
    HRESULT add(const std::string& name, OPCHANDLE clientHandle, HRESULT& itemError, OPCHANDLE& serverHandle);

    // Item name, value, quality, time stamp.
    boost::signals2::signal<void(const std::string&, const Variant&, Quality, FileTime)> value;

private:
    void on_data(OPCHANDLE clientHandle, const Variant& v, Quality quality, FileTime stamp);

    std::shared_ptr<session> session_;
    OPCHANDLE serverGroup_ = 0;
    std::shared_ptr<orv::opc::OpcGroup> group_;
    std::uint32_t cookie_ = 0;
    bool advised_ = false;
    std::shared_ptr<data_callback> sink_;
    OPCHANDLE lastClientHandle_ = 0;
    std::unordered_map<OPCHANDLE, std::string> names_;
    std::mutex& lock_;
};

class client::group::item {
public:
    // Read with the group's lock held.
    const std::string& name() const { return name_; }
    OPCHANDLE server_handle() const { return serverHandle_; }
    group* get_group() const { return group_; }
    const Variant& value() const { return value_; }
    Quality quality() const { return quality_; }
    // The server's time stamp of the last value (UTC); 0 before any value.
    FileTime time() const { return time_; }

    std::string value_text() const;
    std::string type_text() const;
    std::string quality_text() const;
    // The last value's time in local time, as the user's short date, one
    // space and the user's time; empty before any value.
    std::string time_text() const;

    item(std::string name, group* owner) : name_(std::move(name)), group_(owner) {}

private:
    friend class group;
    std::string name_;
    OPCHANDLE serverHandle_ = 0;
    group* group_;
    Variant value_;
    Quality quality_ = orv::opc::OPC_QUALITY_UNCERTAIN;
    FileTime time_ = 0;
};

class client::browser {
public:
    class item;
    class impl;

    // Throws impl::browse_failed for a server that cannot be browsed.
    explicit browser(client& owner);
    ~browser();
    browser(const browser&) = delete;
    browser& operator=(const browser&) = delete;

    // The top of the address space (an empty name).
    const std::shared_ptr<item>& root() const { return root_; }

private:
    std::shared_ptr<impl> impl_;
    std::shared_ptr<item> root_;
};

class client::browser::impl {
public:
    // The server offers no browsing of its address space.
    struct browse_failed : error {};

    explicit impl(const std::shared_ptr<session>& connection);
    // The names of one level: the branches (kind 0) or the leaves (kind 1) of
    // the branch of that full name ("" the top). code: the call's result.
    std::list<std::string> names(const std::string& position, int kind, const std::string& filter, VarType type,
                                 HRESULT& code);

private:
    std::shared_ptr<session> session_;
    std::shared_ptr<orv::opc::OpcBrowser> browser_;
    // The server's browse position is one for the browser: a move and the
    // listing at it go together.
    std::mutex mutex_;
};

class client::browser::item : public std::enable_shared_from_this<item> {
public:
    static constexpr int kBranches = 0;
    static constexpr int kLeaves = 1;

    item(std::string name, bool leaf, std::weak_ptr<item> parent, std::weak_ptr<browser::impl> browser)
        : name_(std::move(name)), leaf_(leaf), parent_(std::move(parent)), browser_(std::move(browser)) {}

    // Its name within its parent; the root's is empty.
    const std::string& name() const { return name_; }
    bool is_leaf() const { return leaf_; }
    std::shared_ptr<item> parent() const { return parent_.lock(); }
    const std::list<std::shared_ptr<item>>& children() const { return children_; }

    // The branches (kBranches) or leaves (kLeaves) directly below this item
    // whose names match the filter ("" all) and of that data type (VT_EMPTY
    // all). Empty when the server refuses; code (when given) says why. With
    // remember, the new children are appended to this item's children.
    std::list<std::shared_ptr<item>> browse(int kind, bool remember, const std::string& filter, VarType type,
                                            HRESULT* code = nullptr);
    void clear_children() { children_.clear(); }
    // The names of its ancestors below the root and its own, joined by "."
    // (Temp under Line1 under the root: "Line1.Temp").
    std::string full_name() const;

private:
    std::string name_;
    bool leaf_;
    std::weak_ptr<item> parent_;
    std::weak_ptr<browser::impl> browser_;
    std::list<std::shared_ptr<item>> children_;
};

// The texts of an item's value, by the value's type and content: the
// integer kinds the component layer's variant has no own kind for (VT_I1,
// VT_UI2, VT_UINT) come in any integer variant and read by their own width.
std::string value_text(VarType type, const Variant& value);
std::string type_text(VarType type);
std::string quality_text(Quality quality);
// A server's time stamp (UTC) in local time; empty for 0 or a time that
// cannot be shown.
std::string time_text(FileTime stamp);

}  // namespace kelo
