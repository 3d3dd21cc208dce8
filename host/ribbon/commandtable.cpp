#include "host/ribbon/commandtable.h"

#include <QAction>

namespace orv::ribbon {

CommandTable::CommandTable(QObject* parent) : QObject(parent) {}
CommandTable::~CommandTable() = default;

QAction* CommandTable::Add(int id, const QString& caption) {
    Command& c = commands_[id];
    if (!c.action) {
        c.action = new QAction(caption, this);
        c.action->setData(id);
        c.action->setEnabled(false);
        connect(c.action, &QAction::triggered, this, [this, id] { Execute(id); });
    } else if (c.action->text().isEmpty() && !caption.isEmpty()) {
        c.action->setText(caption);
    }
    return c.action;
}

QAction* CommandTable::action(int id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second.action;
}

std::vector<int> CommandTable::ids() const {
    std::vector<int> out;
    for (const auto& [id, c] : commands_) out.push_back(id);
    return out;
}

void CommandTable::SetHandler(int id, std::function<void()> handler) {
    Add(id);
    commands_[id].handler = std::move(handler);
}

void CommandTable::SetUpdate(int id, std::function<CommandState()> update, bool checkable) {
    Add(id);
    Command& c = commands_[id];
    c.update = std::move(update);
    c.checkable = checkable;
    c.action->setCheckable(checkable);
}

bool CommandTable::HasHandler(int id) const {
    auto it = commands_.find(id);
    return it != commands_.end() && bool(it->second.handler);
}

CommandState CommandTable::State(int id) const {
    auto it = commands_.find(id);
    if (it == commands_.end()) return {};
    if (it->second.update) return it->second.update();
    return {bool(it->second.handler), false};
}

void CommandTable::apply(Command& c, const CommandState& s) {
    if (!c.action) return;
    c.action->setEnabled(s.enabled);
    if (c.checkable) c.action->setChecked(s.checked);
}

bool CommandTable::Execute(int id) {
    if (!State(id).enabled) {
        // The action may have toggled its own check mark: show the real state again.
        auto it = commands_.find(id);
        if (it != commands_.end()) apply(it->second, State(id));
        return false;
    }
    return Invoke(id);
}

bool CommandTable::Invoke(int id) {
    auto it = commands_.find(id);
    if (it == commands_.end() || !it->second.handler) return false;
    // A copy: the handler may replace itself.
    const std::function<void()> handler = it->second.handler;
    ++depth_;
    handler();
    --depth_;
    if (after_) after_(id);
    if (depth_ == 0) UpdateAll();
    return true;
}

void CommandTable::UpdateAll() {
    for (auto& [id, c] : commands_) apply(c, State(id));
}

}  // namespace orv::ribbon
