#pragma once
// The main frame's commands: one action per command id, one handler and one
// update function per id. The update function answers whether the command is
// enabled and checked; the table asks it whenever the shell refreshes its
// elements (UpdateAll) and before it runs a command from the user, so a
// disabled command never runs from a button, a menu or a key.
//
// A command without an update function is enabled when it has a handler.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;

namespace orv::ribbon {

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class CommandTable : public QObject {
public:
    explicit CommandTable(QObject* parent = nullptr);
    ~CommandTable() override;

    // The action of id, made with caption on first use (a later non-empty
    // caption replaces an empty one). Its data() is the id.
    QAction* Add(int id, const QString& caption = {});
    QAction* action(int id) const;
    bool contains(int id) const { return commands_.count(id) != 0; }
    std::vector<int> ids() const;

    void SetHandler(int id, std::function<void()> handler);
    // A command whose check mark the update function answers.
    void SetUpdate(int id, std::function<CommandState()> update, bool checkable = false);
    bool HasHandler(int id) const;

    // The command's state as its update function answers now.
    CommandState State(int id) const;
    // The user's way: runs the handler when the command is enabled; false otherwise.
    bool Execute(int id);
    // The program's way (a window message asking for a command): runs the
    // handler whatever the state; false when there is none.
    bool Invoke(int id);
    // Every action's enabled state and check mark from its update function.
    void UpdateAll();
    // Runs after every executed command (the shell refreshes its elements).
    void SetAfterCommand(std::function<void(int)> after) { after_ = std::move(after); }

private:
    struct Command {
        QAction* action = nullptr;
        std::function<void()> handler;
        std::function<CommandState()> update;
        bool checkable = false;
    };
    void apply(Command& c, const CommandState& s);

    std::map<int, Command> commands_;
    std::function<void(int)> after_;
    int depth_ = 0;
};

}  // namespace orv::ribbon
