/*
 * Subscribes items on an OPC server by name, passes their value changes to listeners, and lists
 * the server's address space one level at a time. A change enters at data_callback::OnDataChange
 * with a client handle; group::impl::on_data turns the handle into a name, group::on_value stores
 * the change in the item of that name, and changed_ then calls the listeners. Both lookups take
 * the group's one mutex in turn and let go of it before calling further. Browsing shares none of
 * that state: browser items reach browser::impl through a weak pointer, and it keeps its server
 * calls in step with a mutex of its own.
 */
#include "host/opc/kelo/client.h"

#include <cassert>
#include <vector>

#include "platform/opc/hresult.h"

namespace kelo {

using orv::com::failed;
using orv::com::succeeded;

// ---- client ---------------------------------------------------------------------------------------

client::client(std::shared_ptr<session> connection, unsigned long updateRateMs) : session_(std::move(connection)) {
    assert(session_);
    std::uint32_t rate = std::uint32_t(updateRateMs);
    group_ = std::make_shared<group>(*this, session_, rate);
}

client::~client() {
    // The browser first, then the group (which the server removes), then the connection.
    browser_.reset();
    group_.reset();
}

const std::shared_ptr<client::group>& client::get_group() const {
    assert(group_);
    return group_;
}

const std::shared_ptr<client::browser>& client::get_browser() {
    // If the constructor throws, browser_ stays null, so the next call tries again. No lock guards
    // this, so calls must not overlap.
    if (!browser_) browser_ = std::make_shared<browser>(*this);
    return browser_;
}

// ---- the group's OPC side ---------------------------------------------------------------------------

void client::group::impl::data_callback::OnDataChange(const orv::opc::DataChange& change) {
    // One notification may carry several items; each goes through the whole chain to the listeners
    // before the next one starts.
    for (const orv::opc::ItemChange& c : change.items) data(c.clientHandle, c.value, c.quality, c.timeStamp);
}

client::group::impl::impl(const std::string& name, std::uint32_t& updateRateMs,
                          const std::shared_ptr<session>& connection, std::mutex& lock)
    : session_(connection), sink_(std::make_shared<data_callback>()), lock_(lock) {
    orv::opc::GroupParams params;
    params.name = name;
    params.active = true;
    params.updateRateMs = updateRateMs;
    params.clientHandle = 0;
    params.localeId = orv::opc::LOCALE_SYSTEM_DEFAULT;
    std::uint32_t revised = updateRateMs;
    if (failed(session_->server()->AddGroup(params, group_, revised)) || !group_)
        BOOST_THROW_EXCEPTION(bad_group_name());
    updateRateMs = revised;
    serverGroup_ = group_->ServerHandle();
    // Connected before Advise, so that a change arriving as soon as the sink is known already has
    // somewhere to go.
    sink_->data.connect([this](OPCHANDLE h, const Variant& v, Quality q, FileTime t) { on_data(h, v, q, t); });
    if (failed(group_->Advise(sink_, cookie_))) {
        // A constructor that throws never gets its destructor run, so the group just added has to
        // be removed from the server here.
        session_->server()->RemoveGroup(serverGroup_, true);
        BOOST_THROW_EXCEPTION(data_callback_not_advised());
    }
    advised_ = true;
}

client::group::impl::~impl() {
    if (advised_) group_->Unadvise(cookie_);
    session_->server()->RemoveGroup(serverGroup_, true);
    group_.reset();
}

OPCHANDLE client::group::impl::reserve(const std::string& name) {
    // Counts up before use, so the first handle is 1 and 0 is never given. The caller holds the
    // group's lock, which guards names_ and the counter.
    const OPCHANDLE handle = ++lastClientHandle_;
    names_[handle] = name;
    return handle;
}

void client::group::impl::release(OPCHANDLE clientHandle) { names_.erase(clientHandle); }

HRESULT client::group::impl::add(const std::string& name, OPCHANDLE clientHandle, HRESULT& itemError,
                                 OPCHANDLE& serverHandle) {
    orv::opc::ItemDef def;
    def.itemId = name;
    def.active = true;
    def.clientHandle = clientHandle;
    // VT_EMPTY asks for the server's own data type for the item instead of a conversion.
    def.requestedType = orv::com::VT_EMPTY;
    std::vector<orv::opc::ItemResult> results;
    const HRESULT code = group_->AddItems({def}, results);
    // The call can succeed as a whole while its only item is refused, so the item's error is
    // returned apart from the call's code. With no result to read, the call's code stands in for
    // it.
    itemError = results.empty() ? code : results.front().error;
    serverHandle = results.empty() ? 0 : results.front().serverHandle;
    return code;
}

void client::group::impl::on_data(OPCHANDLE clientHandle, const Variant& v, Quality quality, FileTime stamp) {
    std::string name;
    {
        // The name is copied out and the lock dropped before the signal is raised: on_value takes
        // the same mutex, which is not recursive, and would deadlock. A handle no longer in names_
        // ends here without a notification.
        std::lock_guard lock(lock_);
        auto found = names_.find(clientHandle);
        if (found == names_.end()) return;
        name = found->second;
    }
    value(name, v, quality, stamp);
}

// ---- group ------------------------------------------------------------------------------------------

client::group::group(client& owner, const std::shared_ptr<session>& connection, std::uint32_t& updateRateMs)
    : client_(&owner), impl_(std::make_unique<impl>(std::string(), updateRateMs, connection, mutex_)) {
    // The sink is already advised at this point, but the group has no items yet, so no item's
    // change is missed before this slot is connected.
    impl_->value.connect(
        [this](const std::string& name, const Variant& v, Quality q, FileTime t) { on_value(name, v, q, t); });
}

client::group::~group() { impl_.reset(); }

client::group::item* client::group::add_item(const std::string& name) {
    assert(!name.empty());
    if (name.empty()) return nullptr;
    OPCHANDLE clientHandle = 0;
    item* added = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto existing = items_.find(name); existing != items_.end()) {
            assert(!"an item subscribed twice");
            return existing->second.get();
        }
        // The item is in the maps before the server is asked, so that a first
        // change arriving with the answer finds it.
        clientHandle = impl_->reserve(name);
        auto record = std::make_shared<item>(name, this);
        added = record.get();
        items_.emplace(name, std::move(record));
    }
    HRESULT itemError = orv::opc::S_OK;
    OPCHANDLE serverHandle = 0;
    // Called without the lock, since a change delivered meanwhile needs it on the transport's
    // thread. The added pointer stays good because items_ owns the item, and only a refusal below
    // erases it.
    const HRESULT code = impl_->add(name, clientHandle, itemError, serverHandle);
    std::lock_guard lock(mutex_);
    if (failed(code) || failed(itemError)) {
        // Refused, as a whole or for this item: nothing is kept.
        impl_->release(clientHandle);
        items_.erase(name);
        return nullptr;
    }
    // Known only once the server has answered: a listener called for a change that came in before
    // this reads 0 from server_handle().
    added->serverHandle_ = serverHandle;
    return added;
}

client::group::item* client::group::find(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = items_.find(name);
    return found == items_.end() ? nullptr : found->second.get();
}

boost::signals2::connection client::group::connect_changed(std::function<void(item*)> listener) {
    return changed_.connect(std::move(listener));
}

void client::group::on_value(const std::string& name, const Variant& v, Quality quality, FileTime stamp) {
    item* changed = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto found = items_.find(name);
        if (found == items_.end()) return;
        changed = found->second.get();
        changed->value_ = v;
        changed->quality_ = quality;
        changed->time_ = stamp;
    }
    // Raised after the lock is released, because listeners take group::mutex() themselves to read
    // the item. By then a later change may have replaced the values, so a listener sees the latest
    // state, not necessarily the one that triggered it.
    changed_(changed);
}

std::string client::group::item::value_text() const { return kelo::value_text(value_.type(), value_); }
std::string client::group::item::type_text() const { return kelo::type_text(value_.type()); }
std::string client::group::item::quality_text() const { return kelo::quality_text(quality_); }
std::string client::group::item::time_text() const { return kelo::time_text(time_); }

// ---- browser ----------------------------------------------------------------------------------------

client::browser::impl::impl(const std::shared_ptr<session>& connection) : session_(connection) {
    if (failed(session_->server()->CreateBrowser(browser_)) || !browser_) BOOST_THROW_EXCEPTION(browse_failed());
}

std::list<std::string> client::browser::impl::names(const std::string& position, int kind, const std::string& filter,
                                                    VarType type, HRESULT& code) {
    std::vector<std::string> found;
    {
        std::lock_guard lock(mutex_);
        // Moves straight to the full name rather than step by step, so the result does not depend
        // on where the previous listing left the position.
        code = browser_->ChangeBrowsePosition(orv::opc::OPC_BROWSE_TO, position);
        // Any kind other than kLeaves lists branches. The 0 is the access rights filter, which
        // then excludes nothing. After a failed move nothing is listed and code keeps the move's
        // error.
        if (succeeded(code))
            code = browser_->BrowseItemIds(kind == item::kLeaves ? orv::opc::OPC_LEAF : orv::opc::OPC_BRANCH, filter,
                                           type, 0, found);
    }
    if (failed(code)) return {};
    return {std::make_move_iterator(found.begin()), std::make_move_iterator(found.end())};
}

client::browser::browser(client& owner) : impl_(std::make_shared<impl>(owner.get_session())) {
    root_ = std::make_shared<item>(std::string(), false, std::weak_ptr<item>(), impl_);
}

client::browser::~browser() = default;

std::list<std::shared_ptr<client::browser::item>> client::browser::item::browse(int kind, bool remember,
                                                                               const std::string& filter,
                                                                               VarType type, HRESULT* code) {
    // Stays the answer when the browser is already gone and no call can be made.
    HRESULT result = orv::opc::E_UNEXPECTED;
    std::list<std::shared_ptr<item>> out;
    if (std::shared_ptr<browser::impl> b = browser_.lock()) {
        // weak_from_this() gives the children their way up, so this item must be owned by a
        // shared_ptr. The children do not keep it alive.
        for (std::string& name : b->names(full_name(), kind, filter, type, result))
            out.push_back(std::make_shared<item>(std::move(name), kind == kLeaves, weak_from_this(), browser_));
    }
    if (code) *code = result;
    // Appends without looking for duplicates: browsing the same level twice with remember holds
    // each child twice unless clear_children() comes between.
    if (remember) children_.insert(children_.end(), out.begin(), out.end());
    return out;
}

std::string client::browser::item::full_name() const {
    std::shared_ptr<item> up = parent();
    if (!up) return {};  // the root
    // Recurses up to the root, whose empty name adds no dot. For Temp under Line1, Line1 gets ""
    // from the root and returns "Line1", and Temp then returns "Line1.Temp". The links up are
    // weak, so the ancestors must still be held elsewhere for the path to be complete.
    std::string above = up->full_name();
    return above.empty() ? name_ : above + "." + name_;
}

}  // namespace kelo
