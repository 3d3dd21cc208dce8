/*
 * Gives each test that derives from ProfileTest a password store over a settings file in a
 * temporary folder, so tests share no stored users.
 */
#pragma once
// A settings store in the test's own folder and prompts answered from a list.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialogs/modal.h"
#include "host/dialogs/passwords.h"
#include "host/model/services.h"
#include "platform/registry/store.h"

struct ShownPrompt {
    std::string text;
    std::string caption;
    unsigned buttons;
};

class ScriptedPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned buttons) override {
        shown.push_back({text, caption, buttons});
        // With no answers queued the reply is OK, so a test need only queue answers that matter to
        // it.
        if (answers.empty()) return kIdOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& p : shown) out.push_back(p.text);
        return out;
    }
    std::vector<ShownPrompt> shown;
    std::deque<int> answers;
};

class ProfileTest : public ::testing::Test {
protected:
    std::filesystem::path storeFile() const { return std::filesystem::path(dir_.path().toStdString()) / "settings.reg"; }
    // Every later write of the store fails (its lock cannot be taken); reads go on.
    void breakWrites() {
        // A directory with a child takes the lock's path, so it can neither be opened as a file
        // for writing nor deleted by a plain remove. An existing lock file goes first, because
        // create_directories cannot build through a regular file.
        const std::filesystem::path lock = storeFile().string() + ".lock";
        std::filesystem::remove(lock);
        std::filesystem::create_directories(lock / "x");
    }
    void setStored(const std::string& user, const std::string& value) {
        // A failed ASSERT here returns from this helper only; the calling test runs on.
        ASSERT_TRUE(store_.setString(orv::dialogs::UsersKey(), user, value));
    }

    // Declaration order matters: storeFile() reads dir_ while store_ is being built, and
    // passwords_ is built over store_.
    QTemporaryDir dir_;
    orv::registry::Store store_{storeFile()};
    orv::dialogs::PasswordStore passwords_{store_, orv::dialogs::PasswordHashCost::Minimum()};
    ScriptedPrompts prompts_;
};
